// The intro's start-up, frame loop and teardown in the page. It asks
// "fullscreen?" as the program does; the answer is the click that lets the
// page start sound. The song renders in a worker (synth-worker.js) into the
// sound buffer that the worklet (sound-worklet.js) plays, and every frame of
// the scene is drawn at the time the audio clock gives, so picture and sound
// stay in step.
//
// Page parameters: ?at=S starts S seconds (or m:ss.mmm) in, read as
// intro-player reads --at and within the song alike, &paused=1 holds that frame
// without sound, &answer=no|yes skips the question (the sound then starts on
// the first click or key). window.intro is a read-only view of the state.
'use strict';

(() => {
  const SAMPLE_RATE = 44100;
  // Started further into the song, the page asks the worklet to start after
  // this long even when the frames to play are not rendered yet; those then
  // play as silence.
  const START_WAIT_MS = 300;
  // No time is written longer; what is, is not handed to the module at all.
  const LONGEST_TIME_TEXT = 32;

  const canvas = document.getElementById('scene');
  const question = document.getElementById('question');
  const notice = document.getElementById('notice');
  const log = document.getElementById('log');

  const page = {
    state: 'loading',  // loading, question, waiting, paused, starting, playing, ended, error
    fullscreen: false,
    mm: 0,
    frames_rendered: 0,
    frames_drawn: 0,
    first_frame_ms: null,
    start_frame: null,  // the audio context's frame that plays the song's frame from_frame
    audio: null,
    worker: null,
    module: null,
    frame_request: 0,
    drawn_size: '',
    said: '',
    silent_reason: null,  // why there is no sound, once known
    silent_since: null,  // without sound, the page's own clock from then on drives the scene
  };

  // What the parameters ask for; anything not understood is named in the
  // page and left at its default. The time of at= is read once the module
  // has loaded (read_start).
  function read_parameters(search) {
    const query = new URLSearchParams(search);
    const problems = [];
    const result = { at_text: query.get('at'), paused: false, answer: null };
    if (query.has('paused')) {
      const text = query.get('paused');
      if (text === '1' || text === '0') result.paused = text === '1';
      else problems.push('paused= takes 1 or 0');
    }
    if (query.has('answer')) {
      const text = query.get('answer');
      if (text === 'yes' || text === 'no') result.answer = text;
      else problems.push('answer= takes yes or no');
    }
    return { ...result, problems };
  }

  const parameters = read_parameters(location.search);
  let at_ms = 0;
  let from_frame = 0;

  // at= read by the module as intro-player reads --at: a time within the
  // song. Anything else is named in the page, and the song starts from its
  // beginning.
  function read_start(module) {
    const text = parameters.at_text;
    if (text === null) return;
    const frame = text.length <= LONGEST_TIME_TEXT ? module.ccall('web_intro_song_frame', 'number', ['string'], [text]) : -1;
    if (frame < 0) {
      const song_ms = module._web_intro_song_milliseconds();
      const clock = Math.floor(song_ms / 60000) + ':' + String(Math.floor(song_ms / 1000) % 60).padStart(2, '0') + '.'
        + String(song_ms % 1000).padStart(3, '0');
      parameters.problems.push('at= takes a time within the song, from 0 to ' + (song_ms / 1000).toFixed(3)
        + ' seconds or ' + clock + ' (such as at=60 or at=1:00.5), so it starts from the beginning');
      return;
    }
    from_frame = frame;
    at_ms = Math.round(frame * 1000 / SAMPLE_RATE);
    page.mm = at_ms;
  }

  window.intro = Object.freeze({
    get state() { return page.state; },
    get mm() { return page.mm; },
    get framesRendered() { return page.frames_rendered; },
    get framesDrawn() { return page.frames_drawn; },
    get firstFrameMs() { return page.first_frame_ms; },
    get fullscreen() { return page.fullscreen; },
    get sampleRate() { return page.audio ? page.audio.sampleRate : null; },
    get audioState() { return page.audio ? page.audio.state : null; },
    get startFrame() { return page.start_frame; },
    get fromFrame() { return from_frame; },
  });

  // The page's one line of text: what the address got wrong and why there is
  // no sound stay in front of `text`.
  function say(text) {
    const lines = parameters.problems.length ? ['Not understood in the address: ' + parameters.problems.join('; ') + '.'] : [];
    if (page.silent_reason) lines.push(page.silent_reason + ': the scene runs silent.');
    if (text) lines.push(text);
    page.said = text;
    notice.textContent = lines.join(' ');
    notice.hidden = lines.length === 0;
  }

  // The page cannot go on: `text` says why; `details` (a compiler's log) go
  // beneath it in a panel of their own.
  function fail(text, details) {
    page.state = 'error';
    question.hidden = true;
    if (details) {
      log.textContent = text + '\n\n' + details;
      log.hidden = false;
      say('');
    } else {
      say(text);
    }
  }

  // The canvas's size on the page: the whole screen when fullscreen, else
  // the largest 16:9 rectangle that fits the window. The drawing buffer
  // follows it pixel for pixel.
  function fit_canvas() {
    let width;
    let height;
    if (document.fullscreenElement === canvas) {
      width = canvas.clientWidth;
      height = canvas.clientHeight;
    } else {
      const room_width = document.documentElement.clientWidth;
      const room_height = document.documentElement.clientHeight;
      width = Math.min(room_width, Math.floor(room_height * 16 / 9));
      height = Math.round(width * 9 / 16);
      canvas.style.width = width + 'px';
      canvas.style.height = height + 'px';
    }
    const ratio = window.devicePixelRatio || 1;
    const pixels_wide = Math.max(1, Math.round(width * ratio));
    const pixels_high = Math.max(1, Math.round(height * ratio));
    if (canvas.width !== pixels_wide) canvas.width = pixels_wide;
    if (canvas.height !== pixels_high) canvas.height = pixels_high;
  }

  // The audio clock in frames, as heard: the context's time at its output
  // carried forward to now, never ahead of what the context has rendered.
  function audio_clock_frames() {
    const audio = page.audio;
    let seconds = audio.currentTime;
    if (audio.getOutputTimestamp) {
      const stamp = audio.getOutputTimestamp();
      if (stamp.contextTime > 0 && stamp.performanceTime > 0) {
        seconds = Math.min(seconds, stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000);
      }
    }
    return seconds * audio.sampleRate;
  }

  function scene_time() {
    if (page.state !== 'playing') return page.mm;
    if (page.silent_since !== null) return at_ms + Math.floor(performance.now() - page.silent_since);
    const frames = audio_clock_frames() - page.start_frame;
    if (frames <= 0) return at_ms;
    // Never backwards: the output's time stamps may jitter.
    return Math.max(page.mm, at_ms + Math.floor(frames * 1000 / page.audio.sampleRate));
  }

  function draw(now) {
    page.frame_request = 0;
    if (page.state === 'ended' || page.state === 'error') return;
    fit_canvas();
    const mm = scene_time();
    const size = canvas.width + 'x' + canvas.height;
    // A held frame is drawn again only when the canvas changes size.
    if (mm !== page.mm || size !== page.drawn_size || page.frames_drawn === 0) {
      page.module._web_intro_frame(mm, canvas.width, canvas.height);
      page.mm = mm;
      page.drawn_size = size;
      page.frames_drawn += 1;
      if (page.first_frame_ms === null) page.first_frame_ms = Math.round(now);
    }
    page.frame_request = requestAnimationFrame(draw);
  }

  function start_drawing() {
    canvas.hidden = false;
    fit_canvas();
    if (!page.frame_request) page.frame_request = requestAnimationFrame(draw);
  }

  // The sound: an audio context at the song's own rate and the worklet that
  // plays the sound buffer, made while the page loads (the context waits,
  // suspended, for the click that allows sound), so that the click has only
  // to resume it and set the worker rendering.
  function prepare_sound() {
    let audio;
    try {
      audio = new AudioContext({ sampleRate: SAMPLE_RATE, latencyHint: 'interactive' });
    } catch (error) {
      run_silent('This browser gives no sound at ' + SAMPLE_RATE + ' Hz (' + error.message + ')');
      return;
    }
    page.audio = audio;
    page.sound_ready = audio.audioWorklet.addModule('sound-worklet.js').then(() => {
      const sound = new AudioWorkletNode(audio, 'intro-sound', {
        numberOfInputs: 0,
        outputChannelCount: [2],
        processorOptions: { from_frame },
      });
      sound.port.onmessage = (event) => {
        if (event.data.start_frame === undefined || page.state !== 'starting') return;
        page.start_frame = event.data.start_frame;
        page.state = 'playing';
      };
      sound.onprocessorerror = () => run_silent('The sound stopped with an error in its worklet');
      sound.connect(audio.destination);
      return sound;
    });
    page.sound_ready.catch((error) => run_silent('The sound could not start (' + error.message + ')'));
  }

  // Called in the click (or key) that allows sound: the context runs, the
  // worker renders into the worklet's buffer, the worklet starts playing.
  function start_sound() {
    page.state = 'starting';
    if (page.silent_reason) {
      start_silent_clock();
      return;
    }
    page.audio.resume();
    page.sound_ready.then((sound) => {
      if (page.state === 'ended') return;
      const chunks = new MessageChannel();
      sound.port.postMessage({ chunks: chunks.port2 }, [chunks.port2]);
      page.worker.postMessage({ type: 'start', sound_port: chunks.port1, from_frame }, [chunks.port1]);
      // From the song's start the worklet's lead is rendered well within
      // that wait and nothing needs hurrying; further in, the rendering up
      // to the first frame to play may take longer than a listener should
      // wait.
      if (from_frame > 0) setTimeout(() => sound.port.postMessage({ start_now: true }), START_WAIT_MS);
    }, () => {});  // said when it failed
  }

  // Without sound the scene still runs, on the page's clock: at once when
  // it was already going, else from the answer on.
  function run_silent(reason) {
    if (page.silent_reason || page.state === 'ended' || page.state === 'error') return;
    page.silent_reason = reason;
    say(page.said);
    if (page.audio) page.audio.close();
    if (page.state === 'starting' || page.state === 'playing') start_silent_clock();
  }

  function start_silent_clock() {
    const played = page.state === 'playing' ? page.mm - at_ms : 0;
    page.silent_since = performance.now() - played;
    page.state = 'playing';
  }

  // What the answer sets going: fullscreen or not, the sound, the picture.
  function begin(fullscreen) {
    question.hidden = true;
    say('');
    page.fullscreen = fullscreen;
    if (fullscreen) {
      canvas.hidden = false;
      canvas.requestFullscreen().catch((error) => say('Fullscreen was refused (' + error.message + '): the scene stays in the page.'));
    }
    if (parameters.paused) page.state = 'paused';
    else start_sound();
    start_drawing();
  }

  function end() {
    if (page.state === 'ended') return;
    page.state = 'ended';
    if (page.frame_request) cancelAnimationFrame(page.frame_request);
    page.frame_request = 0;
    if (page.audio) page.audio.close();
    if (page.worker) page.worker.terminate();
    if (page.module) page.module._web_intro_end();
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    question.hidden = true;
    canvas.hidden = true;
    say('The intro has ended. Reload the page to see it again.');
  }

  function ask() {
    page.state = 'question';
    question.hidden = false;
    const yes = document.getElementById('yes');
    yes.addEventListener('click', () => page.state === 'question' && begin(true));
    document.getElementById('no').addEventListener('click', () => page.state === 'question' && begin(false));
    yes.focus();
  }

  // An answer given in the address: the scene shows its first frame at once,
  // and the first click or key (the gesture sound needs) sets it going.
  function answer_from_address(fullscreen) {
    if (parameters.paused && !fullscreen) {
      begin(false);
      return;
    }
    page.state = 'waiting';
    start_drawing();
    say(fullscreen ? 'Click or press a key to start, fullscreen.' : 'Click or press a key to start.');
    const go = (event) => {
      if (page.state !== 'waiting' || (event.type === 'keydown' && event.key === 'Escape')) return;
      window.removeEventListener('click', go);
      window.removeEventListener('keydown', go);
      begin(fullscreen);
    };
    window.addEventListener('click', go);
    window.addEventListener('keydown', go);
  }

  window.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') end();
    else if (page.state === 'question' && (event.key === 'y' || event.key === 'n')) begin(event.key === 'y');
  });
  // Leaving fullscreen is Escape where the browser keeps that key to itself.
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && page.fullscreen && page.state !== 'ended' && page.state !== 'error') end();
  });

  function start_page(module) {
    page.module = module;
    read_start(module);
    const started = module._web_intro_start();
    if (started === 1) {
      fail('This browser offers no WebGL2, which the scene is drawn with.');
      return;
    }
    if (started === 2) {
      fail('The scene\'s shader did not compile or link:', page.shader_log || '(no log)');
      return;
    }
    page.worker = new Worker('synth-worker.js');
    page.worker.onmessage = (event) => {
      const message = event.data;
      if (message.type === 'progress' || message.type === 'done') page.frames_rendered = message.frames_rendered;
      else if (message.type === 'failed') run_silent('The song could not be rendered (' + message.text + ')');
    };
    if (!parameters.paused) prepare_sound();
    say('');
    if (parameters.answer) answer_from_address(parameters.answer === 'yes');
    else ask();
  }

  if (typeof createIntroModule !== 'function') {
    fail('intro.js did not load: the page needs the files beside it on the server.');
    return;
  }
  createIntroModule({
    canvas,
    showMessage: (text) => { page.shader_log = text; },
  }).then(start_page, (error) => fail('The intro\'s WebAssembly did not load: ' + error));
})();
