// Defines window.fs for the renderer script; the only script of the pill page that talks to the shell.
window.fs = {};
