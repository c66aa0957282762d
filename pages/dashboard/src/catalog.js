// The application catalogue: display names, categories and icons of executables.
import { esc } from '../../shared/esc.js';

export const CAT = {
  Games: { fill: '#e8724d', chip: 'background:#fbe4dc;color:#c14a2a' },
  Browser: { fill: '#4a90d9', chip: 'background:#e5eefa;color:#2f66b8' },
  System: { fill: '#7f858f', chip: 'background:#d9f3e8;color:#40444d' },
  Other: { fill: '#e0a53a', chip: 'background:#f7ecd4;color:#a9791a' },
};
export const CAT_NAMES = Object.keys(CAT);

// Only an edited override can hold a category outside the four; it draws as Other.
export const catInfo = (cat) => (Object.hasOwn(CAT, cat) ? CAT[cat] : CAT.Other);

// category, subtitle, [executable, display name] ...
const GROUPS = [
  ['Browser', 'Web browser', [['chrome.exe', 'Chrome'], ['msedge.exe', 'Edge'], ['firefox.exe', 'Firefox'],
    ['brave.exe', 'Brave'], ['opera.exe', 'Opera'], ['arc.exe', 'Arc']]],
  ['Games', 'Games launcher', [['steam.exe', 'Steam'], ['steamwebhelper.exe', 'Steam'],
    ['epicgameslauncher.exe', 'Epic Games'], ['runelite.exe', 'RuneLite']]],
  ['Games', 'Game', [['valorant.exe', 'Valorant'], ['valorant-win64-shipping.exe', 'Valorant'],
    ['league of legends.exe', 'League of Legends'], ['riotclientservices.exe', 'Riot'],
    ['javaw.exe', 'Java Game'], ['minecraft.exe', 'Minecraft'], ['cs2.exe', 'CS2'], ['gta5.exe', 'GTA V']]],
  ['System', 'System', [['explorer.exe', 'File Explorer'], ['dwm.exe', 'Desktop']]],
  ['System', 'System tray', [['fernstroll.exe', 'Fernstroll']]],
  ['Other', 'Editor', [['code.exe', 'VS Code'], ['devenv.exe', 'Visual Studio']]],
  ['Other', 'Terminal', [['windowsterminal.exe', 'Terminal'], ['powershell.exe', 'PowerShell'],
    ['pwsh.exe', 'PowerShell'], ['cmd.exe', 'Command Prompt']]],
  ['Other', 'Chat', [['discord.exe', 'Discord'], ['slack.exe', 'Slack'], ['teams.exe', 'Teams']]],
  ['Other', 'Calls', [['zoom.exe', 'Zoom']]],
  ['Other', 'Music', [['spotify.exe', 'Spotify']]],
  ['Other', 'Media', [['vlc.exe', 'VLC']]],
  ['Other', 'Notes', [['notion.exe', 'Notion'], ['obsidian.exe', 'Obsidian']]],
  ['Other', 'Docs', [['winword.exe', 'Word']]],
  ['Other', 'Sheets', [['excel.exe', 'Excel']]],
  ['Other', 'Design', [['photoshop.exe', 'Photoshop'], ['figma.exe', 'Figma']]],
];

// The same applications under the names their Linux executables carry (the foreground probe answers
// the file name of the process image, without an extension).
const LINUX_GROUPS = [
  ['Browser', 'Web browser', [['chrome', 'Chrome'], ['google-chrome', 'Chrome'], ['chromium', 'Chromium'],
    ['msedge', 'Edge'], ['microsoft-edge', 'Edge'], ['firefox', 'Firefox'], ['firefox-esr', 'Firefox'],
    ['brave', 'Brave'], ['brave-browser', 'Brave'], ['opera', 'Opera']]],
  ['Games', 'Games launcher', [['steam', 'Steam'], ['steamwebhelper', 'Steam'], ['runelite', 'RuneLite']]],
  ['Games', 'Game', [['java', 'Java Game'], ['minecraft-launcher', 'Minecraft'], ['cs2', 'CS2']]],
  ['System', 'System', [['nautilus', 'Files'], ['thunar', 'Files'], ['dolphin', 'Files']]],
  ['System', 'System tray', [['fernstroll', 'Fernstroll']]],
  ['Other', 'Editor', [['code', 'VS Code']]],
  ['Other', 'Terminal', [['gnome-terminal-server', 'Terminal'], ['konsole', 'Terminal'], ['xterm', 'Terminal'],
    ['pwsh', 'PowerShell']]],
  ['Other', 'Chat', [['discord', 'Discord'], ['slack', 'Slack'], ['teams-for-linux', 'Teams']]],
  ['Other', 'Calls', [['zoom', 'Zoom']]],
  ['Other', 'Music', [['spotify', 'Spotify']]],
  ['Other', 'Media', [['vlc', 'VLC']]],
  ['Other', 'Notes', [['notion', 'Notion'], ['obsidian', 'Obsidian']]],
  ['Other', 'Design', [['figma-linux', 'Figma']]],
];

export const APPS = new Map([...GROUPS, ...LINUX_GROUPS].flatMap(([cat, sub, rows]) =>
  rows.map(([exe, name]) => [exe, { name, cat, sub }])));

// "set": present and not null, false, 0 or empty text
export const isSet = (v) => v !== undefined && v !== null && v !== false && v !== 0 && v !== '';

const entry = (obj, key) => (obj && typeof obj === 'object' && Object.hasOwn(obj, key) ? obj[key] : undefined);

export function pretty(exe, cfg) {
  const text = String(exe ?? '');
  const lower = text.toLowerCase();
  const known = APPS.get(lower);
  let rec;
  if (known) {
    rec = { ...known };
  } else {
    const bare = text.replace(/\.exe$/i, '');
    rec = { name: bare ? bare[0].toUpperCase() + bare.slice(1) : 'Unknown', cat: 'Other', sub: 'App' };
  }
  // A hand-edited override may name a category of its own: it keeps that name and draws with
  // Other's colours (catInfo). A value that is not text names nothing and counts as Other.
  const override = entry(cfg?.catOverride, lower);
  if (isSet(override)) rec.cat = typeof override === 'string' ? override : 'Other';
  return rec;
}

export function isHidden(exe, cfg) {
  return isSet(entry(cfg?.hideApps, String(exe ?? '').toLowerCase()));
}

// The 36 px icon (icons: the usage document's `_icons`): the probed picture when there is one, else a letter badge in the category colour.
// The probed picture's data URL, '' without one.
export function iconUrl(a, icons) {
  const url = entry(icons, a.exe);
  return typeof url === 'string' ? url : '';
}

export function appIcon(a, icons, c = catInfo(a.cat)) {
  const url = iconUrl(a, icons);
  if (url) {
    return `<span class="mt-ai mt-aiimg"><img src="${esc(url)}" alt=""></span>`;
  }
  const letter = String(a.name ?? '').charAt(0).toUpperCase();
  return `<span class="mt-ai" style="background:${esc(c.fill)}">${esc(letter)}</span>`;
}
