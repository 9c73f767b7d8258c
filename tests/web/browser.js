// Headless chromium driven over its DevTools protocol (through node's
// WebSocket client): one browser for all page tests, a tab per page.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const WebSocket = require('ws');

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const COMMAND_SECONDS = 120;

// One WebSocket to the browser; commands of any tab go through it.
class Connection {
  constructor(socket) {
    this.socket = socket;
    this.next_id = 1;
    this.pending = new Map();
    this.listeners = [];
    socket.on('message', (data) => {
      const message = JSON.parse(data);
      if (message.id !== undefined) {
        const waiting = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (!waiting) return;
        if (message.error) waiting.reject(new Error(waiting.method + ': ' + message.error.message));
        else waiting.resolve(message.result);
      } else {
        for (const listener of this.listeners) listener(message);
      }
    });
    socket.on('close', () => {
      for (const waiting of this.pending.values()) waiting.reject(new Error('the browser went away'));
      this.pending.clear();
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.next_id++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      // A page whose main thread never comes back fails its case instead of
      // holding up the run.
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(method + ': no answer in ' + COMMAND_SECONDS + ' s'));
      }, COMMAND_SECONDS * 1000);
      this.pending.set(id, {
        resolve: (value) => { clearTimeout(timer); resolve(value); },
        reject: (error) => { clearTimeout(timer); reject(error); },
        method,
      });
      this.socket.send(JSON.stringify(message));
    });
  }
}

// A tab: its session, and what its page and workers said on the console.
class Tab {
  constructor(connection, sessionId, targetId) {
    this.connection = connection;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.errors = [];
    this.sessions = new Set([sessionId]);
    this.load_waiters = [];
    connection.listeners.push((message) => this.on_event(message));
  }

  send(method, params) {
    return this.connection.send(method, params, this.sessionId);
  }

  on_event(message) {
    if (!this.sessions.has(message.sessionId)) return;
    const p = message.params;
    if (message.method === 'Runtime.exceptionThrown') {
      this.errors.push('exception: ' + (p.exceptionDetails.exception?.description || p.exceptionDetails.text));
    } else if (message.method === 'Runtime.consoleAPICalled' && (p.type === 'error' || p.type === 'assert')) {
      this.errors.push('console.' + p.type + ': ' + p.args.map((a) => a.value ?? a.description).join(' '));
    } else if (message.method === 'Log.entryAdded' && p.entry.level === 'error') {
      this.errors.push('log: ' + p.entry.text + (p.entry.url ? ' (' + p.entry.url + ')' : ''));
    } else if (message.method === 'Page.loadEventFired') {
      for (const resolve of this.load_waiters.splice(0)) resolve();
    } else if (message.method === 'Target.attachedToTarget') {
      // The page's workers: their console counts too.
      const session = p.sessionId;
      this.sessions.add(session);
      this.connection.send('Runtime.enable', {}, session).catch(() => {});
      this.connection.send('Runtime.runIfWaitingForDebugger', {}, session).catch(() => {});
    }
  }

  // Loads `url` at `width`×`height` CSS pixels; `before` is script run in
  // the page before any of its own.
  async open(url, width, height, before) {
    await this.send('Page.enable');
    await this.send('Runtime.enable');
    await this.send('Log.enable');
    await this.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: false, flatten: true });
    await this.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
    if (before) await this.send('Page.addScriptToEvaluateOnNewDocument', { source: before });
    const loaded = new Promise((resolve) => this.load_waiters.push(resolve));
    const navigation = await this.send('Page.navigate', { url });
    if (navigation.errorText) throw new Error('loading ' + url + ': ' + navigation.errorText);
    await loaded;
  }

  // The value of a JavaScript expression in the page (awaited if a promise).
  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (result.exceptionDetails) {
      throw new Error('in the page: ' + (result.exceptionDetails.exception?.description || result.exceptionDetails.text));
    }
    return result.result.value;
  }

  // Polls `expression` until it is truthy; its value, or an error naming
  // `what` after `seconds`.
  async wait_for(expression, what, seconds = 60) {
    const until = Date.now() + seconds * 1000;
    for (;;) {
      const value = await this.evaluate(expression);
      if (value) return value;
      if (Date.now() > until) throw new Error('waited ' + seconds + ' s for ' + what + ' (' + expression + ')');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  // A real click (pointer pressed and released) at the middle of the element.
  async click(selector) {
    const box = await this.point(selector);
    for (const type of ['mousePressed', 'mouseReleased']) {
      await this.send('Input.dispatchMouseEvent', { type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
    }
  }

  // The middle of an element, or a point at a share of its width and height.
  async point(selector, x_share = 0.5, y_share = 0.5) {
    return this.evaluate(`(() => {
      const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return { x: r.left + r.width * ${x_share}, y: r.top + r.height * ${y_share} };
    })()`);
  }

  // A key pressed and let go; `text` for keys that type a character.
  async press(key, code, keyCode, { shift = false, text } = {}) {
    const modifiers = shift ? 8 : 0;
    await this.send('Input.dispatchKeyEvent', { type: text ? 'keyDown' : 'rawKeyDown', key, code,
      windowsVirtualKeyCode: keyCode, modifiers, text });
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', key, code, windowsVirtualKeyCode: keyCode, modifiers });
  }

  async mouse_move(x, y) {
    await this.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
  }

  // A finger put down at the first point, moved through the rest, lifted.
  async touch(points) {
    await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [points[0]] });
    for (const point of points.slice(1)) await this.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [point] });
    await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }

  // Downloads go to `folder`.
  async allow_downloads(folder) {
    await this.connection.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
  }

  // The page as shown, PNG bytes.
  async screenshot() {
    const shot = await this.send('Page.captureScreenshot', { format: 'png' });
    return Buffer.from(shot.data, 'base64');
  }

  async close() {
    await this.connection.send('Target.closeTarget', { targetId: this.targetId });
  }
}

// Starts chromium headless with its own profile; resolves to the browser.
async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'intro-web-test-'));
  const child = spawn(CHROMIUM, [
    '--headless=new', '--no-sandbox', '--enable-unsafe-swiftshader',
    '--remote-debugging-port=0', '--user-data-dir=' + profile, '--no-first-run', '--no-default-browser-check',
    '--disable-gpu-sandbox', '--disable-dev-shm-usage', 'about:blank',
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  const address = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('chromium did not start:\n' + text)), 30000);
    child.stderr.on('data', (data) => {
      text += data;
      const found = /DevTools listening on (ws:\/\/\S+)/.exec(text);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    child.on('exit', (code) => reject(new Error('chromium exited (' + code + '):\n' + text)));
  });
  child.stderr.resume();
  const socket = new WebSocket(address, { perMessageDeflate: false });
  await new Promise((resolve, reject) => {
    socket.once('open', resolve);
    socket.once('error', reject);
  });
  const connection = new Connection(socket);
  const version = await connection.send('Browser.getVersion');
  return {
    version: version.product,
    async new_tab() {
      const { targetId } = await connection.send('Target.createTarget', { url: 'about:blank' });
      const { sessionId } = await connection.send('Target.attachToTarget', { targetId, flatten: true });
      return new Tab(connection, sessionId, targetId);
    },
    async close() {
      try {
        await connection.send('Browser.close');
      } catch {
        // already gone
      }
      socket.terminate();
      await new Promise((resolve) => {
        if (child.exitCode !== null) resolve();
        else child.once('exit', resolve);
      });
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

module.exports = { launch };
