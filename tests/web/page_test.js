// The page in headless chromium, one browser for every case: the question
// and both answers, the status while playing, the sound as it reaches the
// audio graph (bit for bit against the synthesizer, from the song's start,
// after a seek and round a loop), a held frame stepped on by a key against
// intro-capture's picture, the address kept and read back, bad values in
// it, the keys, HUD and timeline (by a finger too), a phone without
// fullscreen, a visit without the network, Escape, and the page without
// sound, without WebGL2, with a shader that fails and opened as a file.
//
// usage: node page_test.js SITE_DIR INTRO_CAPTURE OUT_DIR
//   SITE_DIR       build-web/, served on 127.0.0.1 by scripts/serve-web's code
//   INTRO_CAPTURE  the Linux build's intro-capture, for the reference picture
//   OUT_DIR        where screenshots and the reference picture are left
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const path = require('path');
const { launch } = require('./browser.js');
const { read_png } = require('./png.js');
const { serve_folder } = require('../../scripts/serve-web');

const [site, intro_capture, out_dir] = process.argv.slice(2);
const SAMPLE_RATE = 44100;
fs.mkdirSync(out_dir, { recursive: true });

// Records `seconds` of what the page's sound node sends to the destination
// (or less: window.__tap_end() ends it where it is): a second connection
// from it to a recorder worklet, whose first context frame and samples end
// up in window.__tap.
const tap_script = (seconds) => `(() => {
  const frames = ${seconds * SAMPLE_RATE};
  const recorder = \`class Tap extends AudioWorkletProcessor {
    constructor() {
      super();
      this.left = new Float32Array(\${frames});
      this.right = new Float32Array(\${frames});
      this.count = 0;
      this.first = -1;
      this.frames = \${frames};
      this.port.onmessage = () => { this.frames = Math.min(this.frames, Math.max(this.count, 1)); };
    }
    // Keeps running once done: a recorder that returns false here has been
    // seen to stall the page's main thread.
    process(inputs) {
      const input = inputs[0];
      if (this.sent || input.length < 2) return true;
      if (this.first < 0) this.first = currentFrame;
      const n = Math.min(input[0].length, this.frames - this.count);
      this.left.set(input[0].subarray(0, n), this.count);
      this.right.set(input[1].subarray(0, n), this.count);
      this.count += n;
      if (this.count < this.frames) return true;
      this.sent = true;
      this.port.postMessage({ first: this.first, left: this.left.slice(0, this.count), right: this.right.slice(0, this.count) });
      return true;
    }
  }
  registerProcessor('test-tap', Tap);\`;
  const recorder_url = URL.createObjectURL(new Blob([recorder], { type: 'text/javascript' }));
  const add_module = AudioWorklet.prototype.addModule;
  AudioWorklet.prototype.addModule = function (url, options) {
    return add_module.call(this, recorder_url).then(() => add_module.call(this, url, options));
  };
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (destination, ...rest) {
    const result = connect.call(this, destination, ...rest);
    if (destination instanceof AudioDestinationNode) {
      const tap = new AudioWorkletNode(this.context, 'test-tap', {
        numberOfInputs: 1, numberOfOutputs: 0,
        channelCount: 2, channelCountMode: 'explicit', channelInterpretation: 'discrete',
      });
      tap.port.onmessage = (event) => {
        const bytes = (array) => {
          const view = new Uint8Array(array.buffer);
          let text = '';
          for (let i = 0; i < view.length; i += 0x8000) text += String.fromCharCode.apply(null, view.subarray(i, i + 0x8000));
          return btoa(text);
        };
        window.__tap = { first: event.data.first, left: bytes(event.data.left), right: bytes(event.data.right) };
      };
      window.__tap_end = () => tap.port.postMessage('end');
      connect.call(this, tap);
    }
    return result;
  };
})();`;

// The song's first frames as the page's synthesizer module renders them
// (node's song_digest test holds that module to the song's md5).
function song_frames(count) {
  const compiled = new WebAssembly.Module(fs.readFileSync(path.join(site, 'song-chunks.wasm')));
  const song = new WebAssembly.Instance(compiled, {}).exports;
  song._initialize();
  song.song_chunks_start();
  const frames = new Float32Array(count * 2);
  for (let at = 0; at < count;) {
    const n = Math.min(song.song_chunks_render(), count - at);
    frames.set(new Float32Array(song.memory.buffer, song.song_chunks_buffer(), n * 2), at * 2);
    at += n;
  }
  return frames;
}

// The reference for the held frame: intro-capture's frame at the page's
// own size, the whole composition drawn as the page draws it.
const references = new Map();
function reference_picture(mm, width, height) {
  const file = path.join(out_dir, 'reference-' + mm + '-' + width + 'x' + height + '.png');
  if (!references.has(file)) references.set(file, draw_reference(file, mm, width, height));
  return references.get(file);
}

function draw_reference(file, mm, width, height) {
  execFileSync(intro_capture, ['frame', String(mm), file, '--size', width + 'x' + height],
    { stdio: ['ignore', 'ignore', 'inherit'] });
  return read_png(fs.readFileSync(file));
}

// The share of the page's pixels whose colour channels each lie within
// `tolerance` of the range that the reference's pixels under it span (with
// a reference of the same size, of the reference pixel itself). A pixel of
// the page is sampled between the centres of the reference pixels it
// covers, so any value among theirs is one it may rightly take.
function share_within(shot, reference, tolerance) {
  const block = reference.width / shot.width;
  if (!Number.isInteger(block) || reference.height !== shot.height * block) {
    throw new Error('page ' + shot.width + 'x' + shot.height + ' against reference ' + reference.width + 'x' + reference.height);
  }
  let close = 0;
  for (let y = 0; y < shot.height; ++y) {
    for (let x = 0; x < shot.width; ++x) {
      let inside = true;
      for (let c = 0; c < 3 && inside; ++c) {
        let low = 255;
        let high = 0;
        for (let row = 0; row < block; ++row) {
          for (let column = 0; column < block; ++column) {
            const value = reference.pixels[((y * block + row) * reference.width + x * block + column) * 4 + c];
            low = Math.min(low, value);
            high = Math.max(high, value);
          }
        }
        const value = shot.pixels[(y * shot.width + x) * 4 + c];
        inside = value >= low - tolerance && value <= high + tolerance;
      }
      if (inside) ++close;
    }
  }
  return close / (shot.width * shot.height);
}

let passed = 0;
let failed = 0;
const figures = [];

function check(name, condition, detail) {
  if (condition) {
    ++passed;
    console.log('ok - ' + name);
  } else {
    ++failed;
    console.log('FAILED - ' + name + (detail === undefined ? '' : ': ' + detail));
  }
}

// Runs one case in a fresh tab; a thrown error fails the case, and so does
// any error on the page's console. WEB_CASES (a regular expression) runs
// only the cases it finds in their names.
const only = process.env.WEB_CASES ? new RegExp(process.env.WEB_CASES) : null;
async function page_case(browser, name, body) {
  if (only && !only.test(name)) return;
  const tab = await browser.new_tab();
  try {
    await body(tab);
  } catch (error) {
    check(name, false, error.message);
  }
  check(name + ': no console error', tab.errors.length === 0, tab.errors.join('\n  '));
  await tab.close();
}

const STATUS = `JSON.stringify(Object.fromEntries(['state', 'mm', 'position', 'playing', 'waiting', 'loop', 'speed', 'scale',
  'scaleAutomatic', 'hud', 'controls', 'framesRendered', 'framesDrawn', 'firstFrameMs', 'fullscreen', 'filled',
  'sampleRate', 'audioState', 'startFrame', 'fromFrame', 'keyToFrameMs', 'seekToSoundMs', 'loaded'].map((key) => [key, intro[key]])))`;
const status = async (tab) => JSON.parse(await tab.evaluate(STATUS));
const notice = (tab) => tab.evaluate(`document.getElementById('notice').hidden ? '' : document.getElementById('notice').textContent`);
// Two animation frames: what was drawn is on the screen.
const shown = (tab) => tab.evaluate('new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))');

// What the tap recorded: its first context frame and the frames, left and right.
function recording(tap) {
  const samples = (text) => new Float32Array(Buffer.from(text, 'base64').buffer.slice(0));
  return { first: tap.first, left: samples(tap.left), right: samples(tap.right) };
}

// How many frames of the recording from `index` on are the song's from
// `song_frame` on, bit for bit, each frame's song frame given by `next`
// (the one after by default).
function matching_run(heard, index, song, song_frame, next = (frame) => frame + 1) {
  let count = 0;
  for (let i = index, frame = song_frame; i < heard.left.length; ++i, frame = next(frame), ++count) {
    if (!Object.is(heard.left[i], song[2 * frame]) || !Object.is(heard.right[i], song[2 * frame + 1])) break;
  }
  return count;
}

// The share of the picture's pixels within 4/255 of intro-capture's at `mm`
// at the picture's size.
function likeness(file, mm) {
  const shot = read_png(fs.readFileSync(file));
  return share_within(shot, reference_picture(mm, shot.width, shot.height), 4);
}

// The page's panels (notice, timeline, HUD) out of the way of a picture of
// the scene.
const HIDE_PANELS = `document.querySelectorAll('.panel').forEach((panel) => { panel.style.visibility = 'hidden'; })`;

async function main() {
  const server = await serve_folder(site, 0);
  const base = 'http://127.0.0.1:' + server.address().port + '/';
  // The server keeps to its folder: an address that climbs out of it finds
  // nothing, however it is written.
  for (const climb of ['/../CMakeLists.txt', '/%2e%2e/%2e%2e/CMakeLists.txt', '/..%2fCMakeLists.txt']) {
    const status = await new Promise((resolve, reject) => {
      http.get({ host: '127.0.0.1', port: server.address().port, path: climb }, (response) => {
        response.resume();
        resolve(response.statusCode);
      }).on('error', reject);
    });
    check('the server serves nothing outside its folder: ' + climb, status === 404, 'status ' + status);
  }

  const browser = await launch();
  console.log('browser: ' + browser.version);
  const SEEK_FRAME = 1323000;  // 30 s
  const song = song_frames(SEEK_FRAME + 8 * SAMPLE_RATE);

  await page_case(browser, 'question, No, playing, sound from the start and after a seek, Escape', async (tab) => {
    await tab.open(base, 1000, 700, tap_script(30));
    await tab.wait_for('window.intro && intro.state === "question"', 'the question');
    const question = await tab.evaluate(`[document.getElementById('question-caption').textContent,
      document.getElementById('question-text').textContent,
      [...document.querySelectorAll('#question button')].map((b) => b.textContent).join('/'),
      document.getElementById('question').hidden, document.getElementById('scene').hidden].join('|')`);
    check('the question: "fullscreen?" under "zu_", Yes and No, no scene yet', question === 'zu_|fullscreen?|Yes/No|false|true', question);
    fs.writeFileSync(path.join(out_dir, 'question.png'), await tab.screenshot());

    await tab.click('#no');
    await tab.wait_for('intro.state === "playing"', 'playing after No');
    const playing = await status(tab);
    const size = await tab.evaluate(`(() => { const c = document.getElementById('scene');
      return [document.fullscreenElement === null, getComputedStyle(c).width, getComputedStyle(c).height,
        c.width === Math.round(1000 * intro.scale), c.height === Math.round(563 * intro.scale)].join(' '); })()`);
    check('No: in the page at 16:9, as large as fits (1000x563 in 1000x700), drawn at its scale',
      size === 'true 1000px 563px true true', size);
    check('the audio context runs at 44100 Hz', playing.sampleRate === 44100 && playing.audioState === 'running',
      playing.sampleRate + ' Hz, ' + playing.audioState);
    check('the worker renders with the SIMD build where the browser has SIMD (as chromium does)',
      (await tab.evaluate('intro.synthModule')) === 'song-chunks-simd.wasm', await tab.evaluate('intro.synthModule'));
    await tab.wait_for('intro.mm >= ' + (playing.mm + 500) + ' && intro.startFrame !== null', 'mm to advance by 0.5 s');
    check('mm advances while playing', true);

    // The seek, once the song is rendered past where it goes and a second
    // of it has been heard from the start.
    await tab.wait_for(`intro.framesRendered >= ${SEEK_FRAME + 6 * SAMPLE_RATE} && intro.position >= ${SAMPLE_RATE}`,
      'the song rendered past 36 s');
    await tab.evaluate('intro.seek(30)');
    // Two and a half seconds from 30 s heard, the recording ends.
    await tab.wait_for(`intro.position >= ${SEEK_FRAME + 2.5 * SAMPLE_RATE}`, 'two and a half seconds from 30 s');
    await tab.evaluate('__tap_end()');
    const heard = recording(await tab.wait_for('window.__tap', 'the recording', 60));
    const after = await status(tab);
    figures.push('sound started ' + (after.startFrame / SAMPLE_RATE).toFixed(3) + ' s after the click (context clock)');
    const start = after.startFrame - heard.first;
    const silent = heard.left.subarray(0, start).every((v) => v === 0) && heard.right.subarray(0, start).every((v) => v === 0);
    const from_start = matching_run(heard, start, song, 0);
    check('the sound reaching the destination is silence (if any), then the song bit for bit from its first frame',
      start >= 0 && silent && from_start >= SAMPLE_RATE, 'silence ' + silent + ', then ' + from_start + ' frames of the song');
    const seek_at = start + from_start;
    const from_seek = matching_run(heard, seek_at, song, SEEK_FRAME);
    check('after the seek to 30 s it is the song from sample 1,323,000 bit for bit, to the end of the recording',
      from_seek === heard.left.length - seek_at && from_seek >= 2 * SAMPLE_RATE,
      from_seek + ' frames of the song from 1,323,000 after frame ' + seek_at + ' of ' + heard.left.length);
    if (after.seekToSoundMs !== null) figures.push('seek to the first sound at the new place: ' + after.seekToSoundMs + ' ms');

    await tab.press('Escape', 'Escape', 27);
    await tab.wait_for('intro.state === "ended" && intro.audioState === "closed"', 'the end after Escape');
    const ended = await notice(tab);
    check('Escape ends it: sound closed, the page says so', /ended/.test(ended), ended);
  });

  // With the plain build of the synthesizer, as a browser without SIMD runs
  // it (the worker's own switch for it): the sound checked bit for bit again.
  const PLAIN_SYNTH = `window.Worker = class extends Worker {
    constructor(url, options) { super(url === 'synth-worker.js' ? url + '?plain' : url, options); }
  };`;
  await page_case(browser, 'a loop of a second, the plain synthesizer', async (tab) => {
    await tab.open(base + '?at=10&loop=10-11&answer=no', 320, 180, tap_script(30) + PLAIN_SYNTH);
    await tab.wait_for('window.intro && intro.state === "waiting"', 'waiting for a click');
    await tab.click('#scene');
    // Three seconds from the first sound (however long that took to come).
    await tab.wait_for('intro.startFrame !== null', 'the first sound');
    await new Promise((resolve) => setTimeout(resolve, 3000));
    await tab.evaluate('__tap_end()');
    const heard = recording(await tab.wait_for('window.__tap', 'the recording', 60));
    const { startFrame } = await status(tab);
    const start = startFrame - heard.first;
    const [loop_start, loop_end] = [10 * SAMPLE_RATE, 11 * SAMPLE_RATE];
    const round = matching_run(heard, start, song, loop_start, (frame) => (frame + 1 === loop_end ? loop_start : frame + 1));
    check('a 1 s loop plays its frames and wraps back to its first sample exactly, twice',
      round === heard.left.length - start && round > 2 * SAMPLE_RATE,
      round + ' frames round the loop from frame ' + start + ' of ' + heard.left.length);
    const module = await tab.evaluate('intro.synthModule');
    check('the worker falls back to the plain build of the synthesizer', module === 'song-chunks.wasm', module);
  });

  await page_case(browser, 'held at 60 s, then Right, then a picture saved', async (tab) => {
    await tab.allow_downloads(out_dir);
    await tab.open(base + '?at=60&paused=1&answer=no', 960, 540);
    await tab.wait_for('window.intro && intro.framesDrawn > 0', 'the first frame');
    await shown(tab);
    const held = await status(tab);
    check('?at=60&paused=1&answer=no holds the frame at 60 s without sound, at full size',
      held.state === 'paused' && held.mm === 60000 && held.audioState !== 'running' && held.scale === 1,
      JSON.stringify(held));
    check('a page held by the address says so and how to go on', /Held at 1:00\.000.*Space/.test(await notice(tab)),
      await notice(tab));
    figures.push('load to first frame (960x540): ' + held.firstFrameMs + ' ms');
    await tab.press('ArrowRight', 'ArrowRight', 39);
    await tab.wait_for('intro.mm === 61000 && intro.keyToFrameMs !== null', 'the frame at 61 s');
    const stepped = await status(tab);
    figures.push('Right to the first frame at the new time (held, 960x540): ' + stepped.keyToFrameMs + ' ms');
    await tab.evaluate(HIDE_PANELS);
    await shown(tab);
    const file = path.join(out_dir, 'held-61s.png');
    fs.writeFileSync(file, await tab.screenshot());
    const share = likeness(file, 61000);
    figures.push('held frame: ' + (100 * share).toFixed(1) + ' % of pixels within 4/255 of intro-capture\'s');
    check('held at 60 s, Right: the frame matches intro-capture frame 61000 on >= 90 % of pixels within 4/255',
      stepped.state === 'paused' && share >= 0.9, (100 * share).toFixed(1) + ' % ' + JSON.stringify(stepped));

    const saved = path.join(out_dir, 'intro-frame-61000-960x540.png');
    fs.rmSync(saved, { force: true });
    await tab.press('s', 'KeyS', 83, { text: 's' });
    const until = Date.now() + 20000;
    while (!fs.existsSync(saved) && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 100));
    const saved_share = fs.existsSync(saved) ? likeness(saved, 61000) : 0;
    check('S saves the frame at full size, named by its time, and it matches intro-capture\'s', saved_share >= 0.9,
      fs.existsSync(saved) ? (100 * saved_share).toFixed(1) + ' %' : 'no ' + saved);
    check('S names the intro-capture line for any other size', /intro-capture frame 61000/.test(await notice(tab)),
      await notice(tab));
  });

  await page_case(browser, 'the address kept and restored', async (tab) => {
    await tab.open(base + '?at=12.5&loop=10-15&paused=1&scale=0.5&answer=no', 640, 360);
    await tab.wait_for('window.intro && intro.framesDrawn > 0', 'the first frame');
    const restored = await status(tab);
    const canvas = await tab.evaluate(`document.getElementById('scene').width + 'x' + document.getElementById('scene').height`);
    check('?at=12.5&loop=10-15&paused=1 restores the time, the loop and the hold',
      restored.position === 12.5 * SAMPLE_RATE && restored.mm === 12500 && restored.state === 'paused'
        && JSON.stringify(restored.loop) === JSON.stringify([10 * SAMPLE_RATE, 15 * SAMPLE_RATE]), JSON.stringify(restored));
    check('scale=0.5 draws at half the size, held too', restored.scale === 0.5 && !restored.scaleAutomatic
      && canvas === '320x180', canvas + ' ' + JSON.stringify(restored));
    const entries = await tab.evaluate('history.length');
    await tab.press('ArrowRight', 'ArrowRight', 39);
    const address = await tab.wait_for(`location.search.startsWith('?at=13.5&') && location.search`, 'the address to follow');
    check('the address follows the state', address === '?at=13.5&loop=10-15&paused=1&scale=0.5&answer=no', address);
    await tab.press(' ', 'Space', 32, { text: ' ' });
    await tab.wait_for(`intro.state === 'playing' && intro.position > ${13.6 * SAMPLE_RATE}
      && !location.search.includes('paused') && location.search.includes('loop=10-15')`, 'playing, the address with it', 20);
    check('playing, the address drops paused=1, keeps the loop, and adds no history entry',
      await tab.evaluate('history.length') === entries);
  });

  // Bad values in the address: a word on the page, a working page at the
  // defaults.
  for (const [search, words, expected] of [
    ['at=-1&loop=36-30', /at= takes a time within the song, from 0 to 165\.713 seconds or 2:45\.713.*loop= takes two times A-B, A before B/, { position: 0, loop: null }],
    ['at=abc&scale=7', /at= takes.*scale= takes auto or a number from 0\.1 to 1/, { position: 0, scaleAutomatic: true }],
    ['at=1e308&loop=20-', /at= takes.*loop= takes/, { position: 0, loop: null }],
    ['at=' + '9'.repeat(400), /at= is longer than any value it takes/, { position: 0 }],
  ]) {
    await page_case(browser, 'bad values: ' + search.slice(0, 40), async (tab) => {
      await tab.open(base + '?' + search + '&paused=1&answer=no', 320, 180);
      await tab.wait_for('window.intro && intro.framesDrawn > 0', 'the first frame');
      const page = await status(tab);
      const text = await notice(tab);
      const fits = Object.entries(expected).every(([key, value]) => JSON.stringify(page[key]) === JSON.stringify(value));
      check('bad values ' + search.slice(0, 40) + ': named on the page, the rest at its defaults, a working page',
        words.test(text) && fits && page.state === 'paused', text + ' ' + JSON.stringify(page));
      await tab.press(' ', 'Space', 32, { text: ' ' });
      await tab.wait_for('intro.state === "playing" && intro.mm > 200', 'playing after Space');
    });
  }

  await page_case(browser, 'keys, HUD, speed and the timeline by pointer and finger', async (tab) => {
    await tab.open(base + '?at=20&answer=no', 640, 360);
    await tab.wait_for('window.intro && intro.state === "waiting"', 'waiting for a click');
    await tab.click('#scene');
    await tab.wait_for('intro.state === "playing" && intro.mm > 20300', 'playing from 20 s');
    await tab.press('?', 'Slash', 191, { shift: true, text: '?' });
    const keys = await tab.evaluate(`!document.getElementById('keys').hidden && document.getElementById('keys').textContent`);
    check('? lists the keys', /Space/.test(keys) && /Backspace/.test(keys) && /fullscreen/.test(keys), keys);
    await tab.press('?', 'Slash', 191, { shift: true, text: '?' });
    await tab.press('h', 'KeyH', 72, { text: 'h' });
    await tab.press('-', 'Minus', 189, { text: '-' });
    await tab.wait_for(`intro.speed === 0.5 && /1\\/2x/.test(document.getElementById('hud-text').textContent)`, 'half speed');
    const hud = await tab.evaluate(`document.getElementById('hud-text').textContent`);
    check('H shows the HUD: the time of 2:45.713, playing, pattern and row, speed, mm, frame, fps and scale',
      /^\d:\d\d\.\d\d\d of 2:45\.713  playing  pattern \d+ row \d+  1\/2x \(silent\)\nmm \d+  frame \d+  sample \d+\n.* fps  scale auto /.test(hud), hud);
    const meters = await tab.evaluate(`document.getElementById('meters').children.length`);
    check('a level meter per voice', meters === 7, meters);
    const [slow_a, slow_b] = [await status(tab), await new Promise((r) => setTimeout(r, 1000)).then(() => status(tab))];
    const slow_rate = (slow_b.position - slow_a.position) / SAMPLE_RATE;
    await tab.press('=', 'Equal', 187, { text: '=' });
    await tab.wait_for('intro.speed === 1', 'the song\'s own speed');
    check('at half speed the song goes by at about half its rate', slow_rate > 0.3 && slow_rate < 0.7, slow_rate + ' s a second');

    await tab.press('[', 'BracketLeft', 219, { text: '[' });
    await tab.wait_for('intro.position > 21 * 44100', 'a little further');
    await tab.press(']', 'BracketRight', 221, { text: ']' });
    const looped = await status(tab);
    check('[ and ] mark a loop where the song is', looped.loop !== null && looped.loop[1] > looped.loop[0]
      && looped.loop[0] >= 20 * SAMPLE_RATE, JSON.stringify(looped.loop));
    await tab.press('Backspace', 'Backspace', 8);
    await tab.wait_for('intro.loop === null', 'the loop cleared');
    await tab.press(',', 'Comma', 188, { text: ',' });
    await tab.wait_for('intro.state === "paused"', 'held by a frame step');
    const before = (await status(tab)).position;
    await tab.press('.', 'Period', 190, { text: '.' });
    await tab.wait_for(`intro.position === ${before + 735}`, 'a frame on');
    check(', holds and . steps a frame (1/60 s) on', true);
    await tab.press(' ', 'Space', 32, { text: ' ' });
    await tab.wait_for('intro.state === "playing"', 'playing again');

    // Untouched while it plays, the timeline goes, and nothing is left over
    // the scene.
    await tab.wait_for('!intro.controls', 'the timeline to hide', 10);
    const uncovered = await tab.evaluate(`(() => { const c = document.getElementById('scene').getBoundingClientRect();
      return [0.05, 0.5, 0.95].every((y) => document.elementFromPoint(c.left + c.width / 2, c.top + c.height * y).id === 'scene'); })()`);
    check('the timeline hides while the scene plays untouched, covering nothing', uncovered);
    const point = await tab.point('#scene', 0.5, 0.9);
    await tab.mouse_move(point.x, point.y);
    await tab.wait_for('intro.controls', 'the timeline after the pointer moved', 5);
    const timeline = await tab.evaluate(`(() => { const marks = [...document.querySelectorAll('#timeline .mark')].map((m) => m.textContent);
      return marks.join(' ') + '|' + !document.getElementById('playhead').hidden + '|' + document.getElementById('rendered').style.width; })()`);
    check('the timeline shows time marks, the playhead and the part rendered', /^0:30 1:00 1:30 2:00 2:30\|true\|\d/.test(timeline), timeline);
    // A finger drags the playhead from a quarter to half of the song, then lets go: it plays on from there.
    const [quarter, half] = [await tab.point('#timeline', 0.25), await tab.point('#timeline', 0.5)];
    await tab.touch([quarter, { x: (quarter.x + half.x) / 2, y: half.y }, half]);
    const half_frame = Math.round(7307936 / 2);
    await tab.wait_for(`intro.state === 'playing' && Math.abs(intro.position - ${half_frame}) < 2 * 44100`,
      'playing from the middle of the song after the finger let go', 20);
    check('a finger dragged on the timeline goes there and plays on', true);
  });

  await page_case(browser, 'a phone: no fullscreen for a canvas, a finger for the question', async (tab) => {
    await tab.open(base, 390, 844, `HTMLCanvasElement.prototype.requestFullscreen = undefined;`);
    await tab.wait_for('window.intro && intro.state === "question"', 'the question');
    await tab.touch([await tab.point('#yes')]);
    await tab.wait_for('intro.state === "playing" && intro.framesDrawn > 0', 'playing after Yes by a finger');
    const filled = await tab.evaluate(`(() => { const c = document.getElementById('scene');
      return intro.filled + ' ' + c.clientWidth + 'x' + c.clientHeight; })()`);
    check('where a canvas cannot go fullscreen, the scene fills the page', filled === 'true 390x844', filled);
  });

  // The worker's rendering held back until the test lets it go, so that a
  // seek past what is rendered is seen to wait.
  const HOLD_RENDERING = `(() => {
    const post = Worker.prototype.postMessage;
    const held = [];
    window.__render = () => held.splice(0).forEach(([worker, args]) => post.apply(worker, args));
    Worker.prototype.postMessage = function (...args) {
      if (args[0] && args[0].type === 'start') held.push([this, args]);
      else post.apply(this, args);
    };
  })();`;
  await page_case(browser, 'held, then Space plays: it waits for the song to be rendered there', async (tab) => {
    await tab.open(base + '?at=100&paused=1&answer=no', 320, 180, HOLD_RENDERING);
    await tab.wait_for('window.intro && intro.state === "paused" && intro.framesDrawn > 0', 'held');
    await tab.press(' ', 'Space', 32, { text: ' ' });
    await tab.wait_for('intro.state === "playing" && intro.waiting', 'waiting for the song');
    await new Promise((resolve) => setTimeout(resolve, 300));
    const waiting = await status(tab);
    const text = await notice(tab);
    check('a play past what is rendered waits there, saying how far the rendering has got',
      waiting.mm === 100000 && waiting.audioState === 'running' && /Rendering the song up to 1:40\.000: 0:00\.000 so far/.test(text),
      text + ' ' + JSON.stringify(waiting));
    await tab.evaluate('window.__render()');
    // The words change on the next frame drawn after the worker's word.
    const progress = await tab.wait_for(`(() => { const text = document.getElementById('notice').textContent;
      return /so far/.test(text) && !/0:00\.000 so far/.test(text) && text; })()`, 'the words to follow the rendering', 20);
    check('the words follow the rendering', /^Rendering the song up to 1:40\.000: 0:[0-9]{2}\.\d{3} so far\.$/.test(progress), progress);
    await tab.wait_for('intro.state === "playing" && !intro.waiting && intro.mm > 100300', 'playing from 100 s', 60);
    check('once rendered there, it plays from there with sound', (await notice(tab)) === '');
  });

  await page_case(browser, 'answer in the address, from 60 s', async (tab) => {
    await tab.open(base + '?at=60&answer=no', 800, 450);
    await tab.wait_for('window.intro && intro.state === "waiting" && intro.framesDrawn > 0', 'waiting for a click');
    const question_hidden = await tab.evaluate(`document.getElementById('question').hidden`);
    check('answer=no skips the question', question_hidden === true);
    await tab.click('#scene');
    await tab.wait_for('intro.state === "playing" && intro.mm > 60000', 'playing from 60 s after the click');
    check('the first click starts it from 60 s', true);
    await tab.press('Escape', 'Escape', 27);
    await tab.wait_for('intro.state === "ended"', 'the end');
  });

  await page_case(browser, 'Yes: fullscreen', async (tab) => {
    await tab.open(base, 1280, 720);
    await tab.wait_for('window.intro && intro.state === "question"', 'the question');
    await tab.click('#yes');
    await tab.wait_for(`document.fullscreenElement === document.getElementById('scene')`, 'the canvas to go fullscreen');
    await tab.wait_for('intro.state === "playing" && intro.framesDrawn > 0', 'playing fullscreen');
    const size = await tab.evaluate(`(() => { const c = document.getElementById('scene');
      return [c.width === Math.round(c.clientWidth * intro.scale), c.height === Math.round(c.clientHeight * intro.scale),
        c.clientWidth > 0].join(' '); })()`);
    check('Yes: the canvas fullscreen, drawn at its own size times its scale', size === 'true true true', size);
    await tab.press('Escape', 'Escape', 27);
    await tab.wait_for('intro.state === "ended" && intro.audioState === "closed" && !document.fullscreenElement',
      'the end after Escape in fullscreen');
    check('Escape in fullscreen ends it and leaves fullscreen', true);
  });

  await page_case(browser, 'no sound, a parameter not understood', async (tab) => {
    await tab.open(base + '?answer=no&at=1m', 800, 450, `window.AudioContext = function () { throw new Error('no device here'); };`);
    await tab.wait_for('window.intro && intro.state === "waiting"', 'waiting for a click');
    await tab.click('#scene');
    await tab.wait_for('intro.state === "playing" && intro.mm > 300', 'the scene to run silent');
    const text = await notice(tab);
    check('without sound the scene runs on the page\'s clock and the page says why', /no device here.*runs silent/.test(text), text);
    check('a parameter not understood is named and left at its default', /Not understood in the address: at= takes/.test(text)
      && (await status(tab)).fromFrame === 0, text);
    const before = (await status(tab)).mm;
    await tab.press('ArrowLeft', 'ArrowLeft', 37);
    await tab.wait_for('intro.mm < ' + before, 'a second back');
    check('the transport works without sound too', true);
  });

  await page_case(browser, 'a start time as the player writes it', async (tab) => {
    await tab.open(base + '?at=1:00.5&paused=1&answer=no', 320, 180);
    await tab.wait_for('window.intro && intro.framesDrawn > 0', 'the first frame');
    const held = await status(tab);
    check('at=1:00.5 holds the frame at 60.5 s', held.fromFrame === 60.5 * SAMPLE_RATE && held.mm === 60500,
      JSON.stringify(held));
  });

  await page_case(browser, 'no WebGL2', async (tab) => {
    await tab.open(base, 800, 450, `(() => {
      const get_context = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : get_context.call(this, kind, ...rest);
      };
    })();`);
    const text = await tab.wait_for(`window.intro && intro.state === 'error' && document.getElementById('notice').textContent`,
      'the message');
    check('without WebGL2 the page says so', /WebGL2/.test(text), text);
  });

  await page_case(browser, 'shader that fails', async (tab) => {
    await tab.open(base, 800, 450, `(() => {
      const proto = WebGL2RenderingContext.prototype;
      const parameter = proto.getShaderParameter;
      const info_log = proto.getShaderInfoLog;
      const is_fragment = (gl, shader) => parameter.call(gl, shader, gl.SHADER_TYPE) === gl.FRAGMENT_SHADER;
      proto.getShaderParameter = function (shader, name) {
        return name === this.COMPILE_STATUS && is_fragment(this, shader) ? false : parameter.call(this, shader, name);
      };
      proto.getShaderInfoLog = function (shader) {
        return is_fragment(this, shader) ? 'ERROR: 0:12: a fault made by the test' : info_log.call(this, shader);
      };
    })();`);
    const text = await tab.wait_for(`window.intro && intro.state === 'error' && document.getElementById('log').textContent`,
      'the log');
    check('a shader that fails to compile shows its log in the page', text.includes('ERROR: 0:12: a fault made by the test'), text);
  });

  await page_case(browser, 'opened as a file', async (tab) => {
    await tab.open('file://' + path.resolve(site, 'index.html'), 640, 360);
    const text = await tab.wait_for(`intro.state === 'error' && document.getElementById('notice').textContent`, 'the message');
    check('opened as a file, the page says it needs a web server', /needs a web server/.test(text), text);
  });

  // A visit without the network: the page's files kept by its service
  // worker on a first visit, then the server gone. Its own origin (its own
  // port), so that no other case's page is in its keeping.
  const offline_server = await serve_folder(site, 0);
  await page_case(browser, 'a second visit without the network', async (tab) => {
    await tab.open('http://127.0.0.1:' + offline_server.address().port + '/?answer=no', 320, 180);
    await tab.wait_for('window.intro && intro.state === "waiting" && intro.loaded', 'the first visit, every file in');
    await tab.wait_for(`navigator.serviceWorker.ready.then((r) => r.active !== null && r.active.state === 'activated')`,
      'the service worker', 30);
    offline_server.close();
    offline_server.closeAllConnections();
    await tab.send('Page.reload', {});
    await tab.wait_for('window.intro && intro.state === "waiting"', 'the page from what was kept', 30);
    await tab.click('#scene');
    await tab.wait_for('intro.state === "playing" && intro.mm > 500', 'playing without the server', 30);
    check('after a first visit the page loads and plays without the server', true);
  });

  await browser.close();
  server.close();
  for (const figure of figures) console.log('figure: ' + figure);
  console.log(passed + ' passed, ' + failed + ' failed');
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
