// The pill's face: draws the timer, ring, dropdowns and chip from the engine's state `S`, and holds
// the pill's actions (hover icons, menu, task list, chip). `render` runs every second, so it only
// writes what changed: attributes, classes and short texts of elements that already exist.
import { timerClock } from './fmt.js';
import { timerView, themeItem } from './timer.js';
import { createTimerText } from './digits.js';
import { ringBox, outlineLength, ringDash } from './ring.js';
import { chipView } from './chip.js';
import { newTaskId, makeTask, toggleTask, removeTasks, taskRowsHtml } from './tasks.js';
import { createFit, measureStack } from './fit.js';
import { createHover } from './hover.js';
import { createPulses } from './pulses.js';
import { $ as byId, setAttr, setClass, setHidden, setText } from '../../../shared/dom.js';
import { quietLater } from '../../../shared/shell-call.js';

function pathLength(rect, rw, rh) {
  try {
    const L = rect.getTotalLength();
    if (Number.isFinite(L)) return L;
  } catch {
    // not measurable here
  }
  return outlineLength(rw, rh);
}

/**
 * doc: the page's document; S: the engine's state; stageOf(), pct(): the engine's ladder;
 * saveCfg(): the engine's settings write-back (theme item); fs: window.fs;
 * nextFrame(fn): runs fn before the next paint; timers, clock: what the pulses step by.
 */
export function createFace({
  doc = document, S, stageOf, pct, saveCfg, fs,
  nextFrame = (fn) => requestAnimationFrame(fn),
  now = Date.now, random = Math.random, timers = globalThis, clock = () => performance.now(),
}) {
  for (const [key, value] of [['hmenuOpen', false], ['tasksOpen', false], ['taskAdding', false],
    ['tasks', []], ['update', null], ['updating', false], ['updatesBySystem', false], ['systemNote', false]]) {
    if (S[key] === undefined) S[key] = value;
  }

  const $ = (id) => byId(id, doc);
  const root = $('root');
  const wgt = $('wgt');
  const microView = $('microView');
  const micro = $('micro');
  const logo = micro.querySelector('.micro-logo');
  const microTime = $('microTime');
  const writeTimer = createTimerText(microTime);
  const pillProg = $('pillProg');
  const ringRect = $('pillProgRect');
  const hmenu = $('hmenu');
  const themeIcon = $('hmiThemeIcon');
  const themeLabel = $('hmiThemeLabel');
  const tasks = $('tasks');
  const tkList = $('tkList');
  const tkAdd = $('tkAdd');
  const tkInput = $('tkInput');
  const uprow = $('uprow');
  const uprowTx = uprow.querySelector('.uprow-tx');
  const uprowBtn = uprow.querySelector('.uprow-btn');
  const pulses = createPulses({ doc, timer: microTime, dot: uprow.querySelector('.uprow-dot'), timers, now: clock });

  const fitWindow = createFit({
    measure: () => measureStack(root),
    isOpen: () => S.hmenuOpen || S.tasksOpen,
    win: fs,
  });
  let fitQueued = false;
  function scheduleFit() {
    if (fitQueued) return;
    fitQueued = true;
    nextFrame(() => {
      fitQueued = false;
      fitWindow();
    });
  }

  function drawRing(view) {
    const W = wgt.offsetWidth;
    const H = wgt.offsetHeight;
    const { x, y, rw, rh, rx } = ringBox(W, H);
    setAttr(pillProg, 'viewBox', `0 0 ${W} ${H}`);
    setAttr(ringRect, 'x', String(x));
    setAttr(ringRect, 'y', String(y));
    setAttr(ringRect, 'width', String(rw));
    setAttr(ringRect, 'height', String(rh));
    setAttr(ringRect, 'rx', String(rx));
    const { dasharray, dashoffset } = ringDash(pathLength(ringRect, rw, rh), view.fraction);
    setAttr(ringRect, 'stroke-dasharray', dasharray);
    setAttr(ringRect, 'stroke-dashoffset', dashoffset);
    setAttr(ringRect, 'class', view.ringClass);
  }

  function render() {
    const stage = stageOf();
    const view = timerView(S, stage, S.onBreak ? 100 : pct(), timerClock);

    setClass(root, 'light', S.theme === 'light');
    setClass(wgt, 'micro', true);
    const item = themeItem(S.theme);
    setText(themeIcon, item.icon);
    setText(themeLabel, item.label);

    const open = Boolean(S.hmenuOpen || S.tasksOpen);
    setHidden(microView, false);
    setHidden(hmenu, !S.hmenuOpen);
    setHidden(tasks, !S.tasksOpen);
    setHidden(tkAdd, Boolean(S.taskAdding));
    setHidden(tkInput, !S.taskAdding);
    setClass(wgt, 'menuopen', open);
    setClass(wgt, 'hmopen', Boolean(S.hmenuOpen));

    const chip = chipView(S);
    if (microTime.className !== view.timerClass) microTime.className = view.timerClass;
    pulses.show(view.timerClass, !chip.hidden);
    // A new second shares its repaint with the pulse's next change (the window may need a new fit).
    pulses.paintWithPulse(() => {
      writeTimer(view.text);
      scheduleFit();
    });
    setText(logo, view.sprout);

    setClass(wgt, 'hasring', Boolean(S.ring));
    if (S.ring) drawRing(view);

    setHidden(uprow, chip.hidden);
    if (!chip.hidden) {
      setText(uprowTx, chip.label);
      setHidden(uprowBtn, !chip.button);
      if (chip.button) setText(uprowBtn, chip.button);
      if (uprowBtn.disabled !== chip.disabled) uprowBtn.disabled = chip.disabled;
    }

    scheduleFit();
  }

  // Task list. Only these rebuild the rows, so hovering and scrolling survive the per-second render.
  function renderTasks() {
    tkList.innerHTML = taskRowsHtml(S.tasks);
  }

  function saveTasks() {
    Promise.resolve().then(() => fs.saveConfig({ tasks: S.tasks })).catch(() => {});
  }

  function addTask(text) {
    const task = makeTask(text, newTaskId(now(), random));
    if (!task) return;
    S.tasks.push(task);
    renderTasks();
    saveTasks();
    tkList.scrollTop = tkList.scrollHeight;
  }

  const ACTIONS = {
    tasks() {
      S.tasksOpen = !S.tasksOpen;
      S.hmenuOpen = false;
      S.taskAdding = false;
    },
    hmenu() {
      S.hmenuOpen = !S.hmenuOpen;
      S.tasksOpen = false;
      S.taskAdding = false;
    },
    open() {
      S.hmenuOpen = false;
      quietLater(() => fs.openDashboard());
    },
    theme() {
      S.theme = S.theme === 'light' ? 'dark' : 'light';
      quietLater(saveCfg);
    },
    checkupd() {
      S.hmenuOpen = false;
      if (S.updatesBySystem) S.systemNote = true;
      else quietLater(() => fs.checkForUpdates());
    },
    hidepill() {
      S.hmenuOpen = false;
      quietLater(() => fs.hidePill());
    },
    tasktog(el) {
      if (!toggleTask(S.tasks, el.getAttribute('data-id') ?? '')) return;
      renderTasks();
      saveTasks();
    },
    taskdel(el) {
      S.tasks = removeTasks(S.tasks, el.getAttribute('data-id') ?? '');
      renderTasks();
      saveTasks();
    },
  };

  wgt.addEventListener('click', (event) => {
    const el = event.target && event.target.closest ? event.target.closest('[data-act]') : null;
    if (!el || !wgt.contains(el)) return;
    const act = el.getAttribute('data-act');
    if (act === 'taskadd') {
      S.taskAdding = true;
      render();
      tkInput.focus();
      return;
    }
    const action = ACTIONS[act];
    if (!action) return;
    action(el);
    render();
  });

  wgt.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    if (S.hmenuOpen) return;
    S.hmenuOpen = true;
    S.tasksOpen = false;
    S.taskAdding = false;
    render();
  });

  uprow.addEventListener('click', (event) => {
    if (S.systemNote && !S.update) {
      S.systemNote = false; // the note goes as it came, with a click
      render();
      return;
    }
    const btn = event.target && event.target.closest ? event.target.closest('[data-act="update"]') : null;
    if (!btn || S.updating) return;
    S.updating = true;
    render();
    quietLater(() => fs.installUpdate());
  });

  tkInput.addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      const text = tkInput.value;
      tkInput.value = '';
      addTask(text);
      render();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      tkInput.value = '';
      S.taskAdding = false;
      render();
    }
  });

  tkInput.addEventListener('blur', () => {
    const text = tkInput.value;
    tkInput.value = '';
    addTask(text);
    if (S.taskAdding) {
      S.taskAdding = false;
      render();
    }
  });

  const hover = createHover({ wgt, cursorInside: () => fs.cursorInside() });
  micro.addEventListener('mouseenter', hover.hoverOn);
  micro.addEventListener('mousemove', hover.hoverOn);
  micro.addEventListener('mouseleave', hover.hoverOff);

  // update-ready: the version, or true when the event carries none.
  function onUpdateReady(payload) {
    S.update = payload || true;
    render();
  }

  // Catches an update announced before the page listened; first asks who updates this copy; a
  // package manager's copy has nothing waiting, ever.
  async function askPendingUpdate() {
    try {
      S.updatesBySystem = (await fs.updateMode()) === 'package manager';
    } catch {
      S.updatesBySystem = false;
    }
    if (S.updatesBySystem) return;
    let version = null;
    try {
      version = await fs.pendingUpdate();
    } catch {
      return;
    }
    if (version) {
      S.update = version;
      render();
    }
  }

  return {
    render, renderTasks, addTask, saveTasks, onUpdateReady, askPendingUpdate, fitWindow,
  };
}
