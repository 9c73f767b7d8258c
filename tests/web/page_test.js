// The page in headless chromium, one browser for every case: the question
// and both answers, the status while playing, the sound as it reaches the
// audio graph (bit for bit against the synthesizer), a held frame against
// intro-capture's picture, Escape, and the page without sound, without
// WebGL2 and with a shader that fails.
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
const TAP_SECONDS = 5;
fs.mkdirSync(out_dir, { recursive: true });

// Records what the page's sound node sends to the destination: a second
// connection from it to a recorder worklet, whose first context frame and
// samples end up in window.__tap.
const TAP_SCRIPT = `(() => {
  const frames = ${TAP_SECONDS * SAMPLE_RATE};
  const recorder = \`class Tap extends AudioWorkletProcessor {
    constructor() {
      super();
      this.left = new Float32Array(\${frames});
      this.right = new Float32Array(\${frames});
      this.count = 0;
      this.first = -1;
    }
    // Keeps running once done: a recorder that returns false here has been
    // seen to stall the page's main thread.
    process(inputs) {
      const input = inputs[0];
      if (this.count === \${frames} || input.length < 2) return true;
      if (this.first < 0) this.first = currentFrame;
      const n = Math.min(input[0].length, \${frames} - this.count);
      this.left.set(input[0].subarray(0, n), this.count);
      this.right.set(input[1].subarray(0, n), this.count);
      this.count += n;
      if (this.count < \${frames}) return true;
      this.port.postMessage({ first: this.first, left: this.left, right: this.right });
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
function reference_picture(mm, width, height) {
  const file = path.join(out_dir, 'reference-' + mm + '-' + width + 'x' + height + '.png');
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
// any error on the page's console.
async function page_case(browser, name, body) {
  const tab = await browser.new_tab();
  try {
    await body(tab);
  } catch (error) {
    check(name, false, error.message);
  }
  check(name + ': no console error', tab.errors.length === 0, tab.errors.join('\n  '));
  await tab.close();
}

const STATUS = `JSON.stringify(Object.fromEntries(['state', 'mm', 'framesRendered', 'framesDrawn', 'firstFrameMs',
  'fullscreen', 'sampleRate', 'audioState', 'startFrame', 'fromFrame'].map((key) => [key, intro[key]])))`;
const status = async (tab) => JSON.parse(await tab.evaluate(STATUS));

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
  const song = song_frames(TAP_SECONDS * SAMPLE_RATE);

  await page_case(browser, 'question, No, playing, sound, Escape', async (tab) => {
    await tab.open(base, 1000, 700, TAP_SCRIPT);
    await tab.wait_for('window.intro && intro.state === "question"', 'the question');
    const shown = await tab.evaluate(`[document.getElementById('question-caption').textContent,
      document.getElementById('question-text').textContent,
      [...document.querySelectorAll('#question button')].map((b) => b.textContent).join('/'),
      document.getElementById('question').hidden, document.getElementById('scene').hidden].join('|')`);
    check('the question: "fullscreen?" under "zu_", Yes and No, no scene yet', shown === 'zu_|fullscreen?|Yes/No|false|true', shown);
    fs.writeFileSync(path.join(out_dir, 'question.png'), await tab.screenshot());

    await tab.click('#no');
    await tab.wait_for('intro.state === "playing"', 'playing after No');
    const playing = await status(tab);
    const size = await tab.evaluate(`[document.fullscreenElement === null, getComputedStyle(document.getElementById('scene')).width,
      getComputedStyle(document.getElementById('scene')).height, document.getElementById('scene').width,
      document.getElementById('scene').height].join(' ')`);
    check('No: in the page at 16:9, as large as fits (1000x563 in 1000x700)', size === 'true 1000px 563px 1000 563', size);
    check('the audio context runs at 44100 Hz', playing.sampleRate === 44100 && playing.audioState === 'running',
      playing.sampleRate + ' Hz, ' + playing.audioState);
    const first_mm = playing.mm;
    await tab.wait_for('intro.mm >= ' + (first_mm + 500), 'mm to advance by 0.5 s');
    check('mm advances while playing', true);
    figures.push('sound started ' + (playing.startFrame / SAMPLE_RATE).toFixed(3) + ' s after the click (context clock)');

    const tap = await tab.wait_for('window.__tap', 'the tap to record ' + TAP_SECONDS + ' s', 60);
    const left = new Float32Array(Buffer.from(tap.left, 'base64').buffer.slice(0));
    const right = new Float32Array(Buffer.from(tap.right, 'base64').buffer.slice(0));
    const after = await status(tab);
    let wrong = -1;
    let song_frames_heard = 0;
    for (let i = 0; i < left.length && wrong < 0; ++i) {
      const frame = tap.first + i - after.startFrame + after.fromFrame;
      const heard = frame >= after.fromFrame;
      const expected_left = heard ? song[2 * frame] : 0;
      const expected_right = heard ? song[2 * frame + 1] : 0;
      if (!Object.is(left[i], expected_left) || !Object.is(right[i], expected_right)) wrong = i;
      if (heard) ++song_frames_heard;
    }
    check('the sound reaching the destination is the song bit for bit from its first frame',
      wrong < 0 && song_frames_heard >= 3 * SAMPLE_RATE,
      wrong >= 0 ? 'context frame ' + (tap.first + wrong) + ' differs (song frame ' + (tap.first + wrong - after.startFrame) + ')'
        : 'only ' + song_frames_heard + ' frames of the song recorded');

    await tab.press('Escape', 'Escape', 27);
    await tab.wait_for('intro.state === "ended" && intro.audioState === "closed"', 'the end after Escape');
    const ended = await tab.evaluate(`document.getElementById('notice').textContent`);
    check('Escape ends it: sound closed, the page says so', /ended/.test(ended), ended);
  });

  await page_case(browser, 'Yes: fullscreen', async (tab) => {
    await tab.open(base, 1280, 720);
    await tab.wait_for('window.intro && intro.state === "question"', 'the question');
    await tab.click('#yes');
    await tab.wait_for(`document.fullscreenElement === document.getElementById('scene')`, 'the canvas to go fullscreen');
    await tab.wait_for('intro.state === "playing" && intro.framesDrawn > 0', 'playing fullscreen');
    const size = await tab.evaluate(`(() => { const c = document.getElementById('scene');
      return [c.width === c.clientWidth, c.height === c.clientHeight, c.clientWidth > 0].join(' '); })()`);
    check('Yes: the canvas fullscreen, drawn at its own size', size === 'true true true', size);
    await tab.press('Escape', 'Escape', 27);
    await tab.wait_for('intro.state === "ended" && intro.audioState === "closed" && !document.fullscreenElement',
      'the end after Escape in fullscreen');
    check('Escape in fullscreen ends it and leaves fullscreen', true);
  });

  await page_case(browser, 'held frame at 60 s', async (tab) => {
    await tab.open(base + '?at=60&paused=1&answer=no', 960, 540);
    await tab.wait_for('window.intro && intro.framesDrawn > 0', 'the first frame');
    // Two animation frames more, so that the drawn frame is on the screen.
    await tab.evaluate('new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))');
    const held = await status(tab);
    check('?at=60&paused=1&answer=no holds the frame at 60 s without sound',
      held.state === 'paused' && held.mm === 60000 && held.audioState === null, JSON.stringify(held));
    figures.push('load to first frame (960x540): ' + held.firstFrameMs + ' ms');
    const file = path.join(out_dir, 'held-60s.png');
    fs.writeFileSync(file, await tab.screenshot());
    const shot = read_png(fs.readFileSync(file));
    const share = share_within(shot, reference_picture(60000, shot.width, shot.height), 4);
    figures.push('held frame: ' + (100 * share).toFixed(1) + ' % of pixels within 4/255 of intro-capture\'s');
    check('the held frame matches intro-capture\'s on >= 90 % of pixels within 4/255', share >= 0.9,
      (100 * share).toFixed(1) + ' %');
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

  await page_case(browser, 'no sound, a parameter not understood', async (tab) => {
    await tab.open(base + '?answer=no&at=1m', 800, 450, `window.AudioContext = function () { throw new Error('no device here'); };`);
    await tab.wait_for('window.intro && intro.state === "waiting"', 'waiting for a click');
    await tab.click('#scene');
    await tab.wait_for('intro.state === "playing" && intro.mm > 300', 'the scene to run silent');
    const text = await tab.evaluate(`document.getElementById('notice').textContent`);
    check('without sound the scene runs on the page\'s clock and the page says why', /no device here.*runs silent/.test(text), text);
    check('a parameter not understood is named and left at its default', /Not understood in the address: at= takes/.test(text)
      && (await status(tab)).fromFrame === 0, text);
  });

  // One rule for a start time, the player's: a time within the song, as
  // seconds or m:ss.mmm; past the song the page says so and starts at 0.
  await page_case(browser, 'a start time past the song', async (tab) => {
    await tab.open(base + '?at=200&paused=1&answer=no', 640, 360);
    await tab.wait_for('window.intro && intro.framesDrawn > 0', 'the first frame');
    const held = await status(tab);
    const text = await tab.evaluate(`document.getElementById('notice').textContent`);
    check('at=200 is refused in the words of the song\'s length, and the song starts at 0',
      /at= takes a time within the song, from 0 to 165\.713 seconds or 2:45\.713/.test(text)
        && held.fromFrame === 0 && held.mm === 0, text + ' ' + JSON.stringify(held));
  });

  await page_case(browser, 'a start time as the player writes it', async (tab) => {
    await tab.open(base + '?at=1:00.5&paused=1&answer=no', 640, 360);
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
