// Constants of the sit timer, the break test and the stage ladder.
export const GAME_FACTOR = 0.5; // in a game the sit counts double against the thresholds

export const STAGE_LVL = Object.freeze({ fresh: 0, warn: 1, nag: 2, warning: 3, critical: 4, insane: 5 });

// Each list holds the Windows file names and the executable names the same programs have here.
export const MEET_APPS = new Set([
  'zoom.exe', 'teams.exe', 'ms-teams.exe', 'msteams.exe', 'webex.exe', 'webexmta.exe',
  'skype.exe', 'gotomeeting.exe', 'bluejeans.exe', 'chime.exe',
  'zoom', 'teams', 'teams-for-linux', 'skypeforlinux',
]);
export const RELAX_APPS = new Set([
  'vlc.exe', 'mpc-hc.exe', 'mpc-hc64.exe', 'mpc-be.exe', 'mpc-be64.exe', 'wmplayer.exe',
  'potplayer.exe', 'potplayermini64.exe', 'netflix.exe', 'video.ui.exe',
  'vlc', 'mpv', 'totem', 'celluloid', 'smplayer',
]);
export const GAME_APPS = new Set([
  'steam.exe', 'steamwebhelper.exe', 'epicgameslauncher.exe', 'valorant.exe',
  'valorant-win64-shipping.exe', 'league of legends.exe', 'riotclientservices.exe', 'runelite.exe',
  'javaw.exe', 'minecraft.exe', 'cs2.exe', 'gta5.exe',
  'steam', 'steamwebhelper', 'minecraft-launcher', 'cs2', 'runelite',
]);
