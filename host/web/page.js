// The page's half of the web host (host/web_host.cpp is the other): the
// picture at 4:3 on a canvas, the keyboard, the pace by the browser's
// animation clock, the text screen the PC returns to, and the URL parameters.
'use strict';

const torusdemoPage = (() => {
  const kFrameWidth = 320;
  const kFrameHeight = 200;
  const kTextColumns = 80;
  const kTextRows = 25;
  const kModeText = 0x03;
  const kModeGraphics = 0x13;
  // The URL parameters the page passes on, as the launcher's long options.
  const kParameters = ['frames', 'fps', 'heap', 'verify'];
  // Those that may stand alone: `?verify` is --verify.
  const kValueOptional = ['verify'];
  // And those that are the launcher's flags: 1 gives the flag, 0 leaves it
  // out, anything else reaches the launcher as a value it refuses.
  const kFlags = ['plain'];
  // The USB HID usage of each key position (what SDL calls a scancode), by
  // the KeyboardEvent code that names it: the window's translation into PC
  // keystrokes (host/keystrokes.cpp) then serves the page too.
  const kUsages = new Map();
  const letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
  for (let i = 0; i < 26; ++i) kUsages.set(`Key${letters[i]}`, 4 + i);
  for (let i = 0; i < 10; ++i) kUsages.set(`Digit${(i + 1) % 10}`, 30 + i);
  const fromEnter = [
    'Enter', 'Escape', 'Backspace', 'Tab', 'Space', 'Minus', 'Equal', 'BracketLeft', 'BracketRight', 'Backslash',
    'IntlHash', 'Semicolon', 'Quote', 'Backquote', 'Comma', 'Period', 'Slash', 'CapsLock',
    'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12',
    'PrintScreen', 'ScrollLock', 'Pause', 'Insert', 'Home', 'PageUp', 'Delete', 'End', 'PageDown',
    'ArrowRight', 'ArrowLeft', 'ArrowDown', 'ArrowUp', 'NumLock', 'NumpadDivide', 'NumpadMultiply',
    'NumpadSubtract', 'NumpadAdd', 'NumpadEnter', 'Numpad1', 'Numpad2', 'Numpad3', 'Numpad4', 'Numpad5',
    'Numpad6', 'Numpad7', 'Numpad8', 'Numpad9', 'Numpad0', 'NumpadDecimal', 'IntlBackslash', 'ContextMenu',
  ];
  fromEnter.forEach((code, i) => kUsages.set(code, 40 + i));
  ['ControlLeft', 'ShiftLeft', 'AltLeft', 'MetaLeft', 'ControlRight', 'ShiftRight', 'AltRight', 'MetaRight']
    .forEach((code, i) => kUsages.set(code, 224 + i));

  const picture = document.getElementById('picture');
  const pictureContext = picture.getContext('2d');
  const text = document.getElementById('text');
  const againButton = document.getElementById('again');
  const fullscreenButton = document.getElementById('fullscreen');

  // The frame at its own size; the picture canvas holds it enlarged. The last
  // frame shown waits as palette indices and colours until it is painted.
  const frame = document.createElement('canvas');
  frame.width = kFrameWidth;
  frame.height = kFrameHeight;
  const frameContext = frame.getContext('2d');
  const frameImage = frameContext.createImageData(kFrameWidth, kFrameHeight);
  const framePixels = new Uint32Array(frameImage.data.buffer);
  const shownIndices = new Uint8Array(kFrameWidth * kFrameHeight);
  const shownColours = new Uint32Array(256);

  let run = null;  // the demo running now, or the one that last ended
  let paintPending = false;

  // Other tasks get their turn before the promise resolves (a message, not a
  // timer: timers are held back to 4 ms when they nest).
  const channel = new MessageChannel();
  const yielded = [];
  channel.port1.onmessage = () => yielded.shift()();

  function Arguments() {
    const query = new URLSearchParams(location.search);
    // A NUL would end the value where the program reads it: shown as \0 it
    // stays in the value, which the program then rejects whole.
    const flags = kFlags
      .filter((name) => query.has(name) && query.get(name) !== '0')
      .map((name) => (query.get(name) === '1' ? `--${name}` : `--${name}=${query.get(name).replaceAll('\0', '\\0')}`));
    return kParameters
      .filter((name) => query.has(name))
      .map((name) => (query.get(name) === '' && kValueOptional.includes(name)
        ? `--${name}`
        : `--${name}=${query.get(name).replaceAll('\0', '\\0')}`))
      .concat(flags);
  }

  // A run that verifies shows no picture, only the text screen.
  const Headless = () => new URLSearchParams(location.search).has('verify');

  // The largest 4:3 box in the window, and the picture canvas at whole
  // multiples of the frame at least as large as the box in device pixels:
  // nearest neighbours up to there, then the browser's smooth scaling down.
  function Layout() {
    const width = Math.min(innerWidth, (innerHeight * 4) / 3);
    const height = (width * 3) / 4;
    const columns = kFrameWidth * Math.max(1, Math.ceil((width * devicePixelRatio) / kFrameWidth));
    const rows = kFrameHeight * Math.max(1, Math.ceil((height * devicePixelRatio) / kFrameHeight));
    if (picture.width !== columns || picture.height !== rows) {
      picture.width = columns;  // clears the canvas
      picture.height = rows;
      PaintPicture();
    }
    picture.style.width = `${width}px`;
    picture.style.height = `${height}px`;
    if (!text.hidden) {
      text.style.left = `${(innerWidth - width) / 2}px`;
      text.style.top = `${(innerHeight - height) / 2}px`;
      text.style.transform = `scale(${width / text.offsetWidth}, ${height / text.offsetHeight})`;
    }
  }

  function PaintPicture() {
    paintPending = false;
    for (let p = 0; p < shownIndices.length; ++p) framePixels[p] = shownColours[shownIndices[p]];
    frameContext.putImageData(frameImage, 0, 0);
    pictureContext.imageSmoothingEnabled = false;
    pictureContext.drawImage(frame, 0, 0, picture.width, picture.height);
  }

  function ShowPicture() {
    text.hidden = true;
    picture.hidden = false;
    // The mode switch clears the graphics memory; colour 0 is black until the
    // palette is loaded.
    shownIndices.fill(0);
    shownColours[0] = 0xff000000;
    PaintPicture();
  }

  // The text screen holds the lines the program wrote, from the top.
  function ShowText() {
    const rows = [];
    const lines = run.status ? [...run.lines, run.status] : run.lines;
    for (let r = 0; r < kTextRows; ++r) rows.push((lines[r] || '').slice(0, kTextColumns).padEnd(kTextColumns));
    text.textContent = rows.join('\n');
    picture.hidden = true;
    text.hidden = false;
    Layout();
  }

  function Write(line) {
    run.lines.push(line.replace(/\r$/, ''));
    if (!text.hidden) ShowText();
  }

  function End(code) {
    run.ended = true;
    window.torusdemoExitCode = code;
    ShowText();
    againButton.hidden = false;
    document.body.classList.add('awake');
  }

  // The host's calls (host/web_host.cpp).
  const host = {
    modeSet(mode) {
      if (mode === kModeGraphics) ShowPicture();
      if (mode === kModeText) ShowText();
    },

    show(number, colours, pixels, dac) {
      shownIndices.set(pixels);
      shownColours.set(new Uint32Array(colours.buffer, colours.byteOffset, 256));
      // Frames faster than the screen are painted at its next refresh only.
      if (run.fps !== 0) {
        PaintPicture();
      } else if (!paintPending) {
        paintPending = true;
        requestAnimationFrame(PaintPicture);
      }
      if (run.hook) run.hook(number, pixels.slice(), dac.slice());
    },

    nextTick(fps) {
      // The first frame is due 1/fps after the one just shown.
      if (run.fps === undefined && fps !== 0) run.due = performance.now() + 1000 / fps;
      run.fps = fps;
      return new Promise((resolve) => {
        const wait = () => {
          if (document.hidden) {
            document.addEventListener('visibilitychange', wait, { once: true });
          } else if (fps === 0) {
            yielded.push(resolve);
            channel.port2.postMessage(null);
          } else {
            requestAnimationFrame(function tick(now) {
              if (now < run.due) {
                requestAnimationFrame(tick);
                return;
              }
              // Frames fall due 1/fps apart; after a stall the count starts
              // again from now instead of catching up in a burst.
              run.due = Math.max(run.due + 1000 / fps, now);
              resolve();
            });
          }
        };
        wait();
      });
    },

    // The line below the program's text, in place of the one before.
    status(line) {
      run.status = line;
      if (!text.hidden) ShowText();
    },

    takeKey() {
      return run.keys.length ? run.keys.shift() : -1;
    },
  };

  // A key for the host: its usage (0 when unknown: it still ends the demo)
  // and the modifier state above it, as host/web_host.cpp reads them.
  function PageKey(event) {
    return (kUsages.get(event.code) || 0) | (event.shiftKey ? 1 << 16 : 0) | (event.ctrlKey ? 2 << 16 : 0) |
           (event.altKey ? 4 << 16 : 0) | (event.getModifierState('CapsLock') ? 8 << 16 : 0) |
           (event.getModifierState('NumLock') ? 16 << 16 : 0);
  }

  addEventListener('keydown', (event) => {
    if (!run || run.ended) return;
    run.keys.push(PageKey(event));
    // The key belongs to the demo; the browser keeps its own shortcuts.
    if (!event.ctrlKey && !event.metaKey && !event.altKey && !/^F\d+$/.test(event.key)) event.preventDefault();
  });

  // The program's end unwinds the wasm stack with an ExitStatus; the page has
  // already taken the exit code from onExit.
  addEventListener('unhandledrejection', (event) => {
    if (event.reason && event.reason.name === 'ExitStatus') event.preventDefault();
  });

  function ToggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen();
    }
  }
  fullscreenButton.addEventListener('click', () => {
    fullscreenButton.blur();  // so that a key for the demo does not press it again
    ToggleFullscreen();
  });
  picture.addEventListener('dblclick', ToggleFullscreen);
  againButton.addEventListener('click', () => {
    againButton.blur();
    Start();
  });
  addEventListener('resize', Layout);

  let sleepTimer = 0;
  function Wake() {
    document.body.classList.add('awake');
    clearTimeout(sleepTimer);
    sleepTimer = setTimeout(() => {
      if (run && !run.ended) document.body.classList.remove('awake');
    }, 2500);
  }
  for (const type of ['mousemove', 'pointerdown', 'focusin']) addEventListener(type, Wake);

  // Each run is a fresh instance of the program: zeroed globals, an empty heap.
  function Start() {
    run = { keys: [], lines: [], status: '', hook: window.torusdemoFrame, due: 0, fps: undefined, ended: false };
    delete window.torusdemoExitCode;
    againButton.hidden = true;
    document.body.classList.remove('awake');
    if (Headless()) ShowText();
    else ShowPicture();
    Layout();
    createTorusdemo({
      arguments: Arguments(),
      page: host,
      print: Write,
      printErr: Write,
      onExit: End,
      onAbort: (what) => {
        Write(`torusdemo: the program stopped: ${what}`);
        End(1);
      },
    }).catch((error) => {
      if (run.ended) return;
      Write(`torusdemo: the program could not run: ${error}`);
      End(1);
    });
  }

  return { start: Start };
})();
