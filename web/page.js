// The intro in the page, as a player. It asks "fullscreen?" as the program
// does; the answer is the click that lets the page start sound. The song
// renders in a worker (synth-worker.js) into the sound device that the
// worklet (sound-worklet.js) runs; every frame of the scene is drawn at the
// time the audio clock gives, so picture and sound stay in step.
//
// The transport is intro-player's, in the module (shell/web/web_player.cpp):
// this script only hands it keys, the pointer and the clocks, sends the
// device the requests it makes, and shows what it says.
//
// Page parameters: ?at=S (seconds or m:ss.mmm), &loop=A-B, &paused=1,
// &scale=auto|F, read as intro-player reads --at, --loop, --paused and
// --scale; &answer=no|yes skips the question. The address follows the
// state. window.intro is a view of the state, with seek(seconds) for scripts.
'use strict';

(() => {
  const SAMPLE_RATE = 44100;
  // No value is written longer; what is, is not handed to the module at all.
  const LONGEST_VALUE = 32;
  // The address is brought up to date this often at most (never a history
  // entry: it is replaced).
  const ADDRESS_EVERY_MS = 500;
  // The timeline hides after this long untouched while the scene plays.
  const CONTROLS_HIDE_MS = 2500;
  const TIMELINE_MARK_SECONDS = 30;

  const element = (id) => document.getElementById(id);
  const canvas = element('scene');
  const question = element('question');
  const notice = element('notice');
  const log = element('log');
  const hud = element('hud');
  const hud_text = element('hud-text');
  const meters = element('meters');
  const controls = element('controls');
  const timeline = element('timeline');
  const keys = element('keys');

  const page = {
    state: 'loading',  // loading, question, waiting, paused, playing, ended, error
    fullscreen: false,
    filled: false,  // the scene fills the page where it cannot go fullscreen
    mm: 0,
    shown: 0,  // the song's frame on screen
    frames_rendered: 0,
    frames_drawn: 0,
    first_frame_ms: null,
    start_frame: null,  // the audio context's frame that first played the song
    module: null,
    audio: null,
    sound: null,  // the worklet's node, once made
    waiting_requests: [],  // for the worklet, before it is made
    worker: null,
    rendering: false,
    synth_compiled: false,
    synth_module: null,  // the synthesizer's file the worker took (with SIMD or plain)
    chunk_channel: null,
    own_device: false,  // without sound, the page's own clock keeps time
    frame_request: 0,
    drawn: '',  // what the latest frame was drawn as: mm and size
    scale: 1,
    last_playing_frame: null,  // when the latest frame was drawn while the song played
    frame_times: [],
    hud_shown: false,
    controls_until: 0,
    scrubbing: false,
    address_at: 0,
    address_written: '',
    held_from_address: false,
    said: '',
    silent_reason: null,
    key_press: null,  // the latest key that moved the song: when, and the heard clock then
    key_to_frame_ms: null,
    seek_to_sound_ms: null,
  };

  function read_parameters(search) {
    const query = new URLSearchParams(search);
    const problems = [];
    const value = (name) => {
      const text = query.get(name);
      if (text !== null && text.length > LONGEST_VALUE) {
        problems.push(name + '= is longer than any value it takes');
        return null;
      }
      return text;
    };
    const result = { at: value('at'), loop: value('loop'), scale: value('scale'), paused: false, answer: null };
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

  const module_text = (pointer) => page.module.UTF8ToString(pointer);

  window.intro = Object.freeze({
    get state() { return page.state; },
    get mm() { return page.mm; },
    get position() { return page.shown; },
    get playing() { return page.module ? page.module._web_player_playing() === 1 : false; },
    get waiting() { return page.module ? page.module._web_player_waiting() === 1 : false; },
    get loop() {
      if (!page.module) return null;
      const start = page.module._web_player_loop_start();
      const end = page.module._web_player_loop_end();
      return end > start ? [start, end] : null;
    },
    get speed() { return page.module ? page.module._web_player_speed() / 4 : 1; },
    get scale() { return page.scale; },
    get scaleAutomatic() { return page.module ? page.module._web_player_scale_is_automatic() === 1 : true; },
    get hud() { return page.hud_shown; },
    get controls() { return !controls.hidden; },
    get framesRendered() { return page.frames_rendered; },
    get framesDrawn() { return page.frames_drawn; },
    get firstFrameMs() { return page.first_frame_ms; },
    get keyToFrameMs() { return page.key_to_frame_ms; },
    get seekToSoundMs() { return page.seek_to_sound_ms; },
    get fullscreen() { return page.fullscreen; },
    get filled() { return page.filled; },
    get sampleRate() { return page.audio ? page.audio.sampleRate : null; },
    get audioState() { return page.audio ? page.audio.state : null; },
    get startFrame() { return page.start_frame; },
    get fromFrame() { return page.module ? page.module._web_player_start_frame() : 0; },
    // Every file the page needs is in: the synthesizer compiled, the sound's
    // worklet made (or the page runs silent).
    get loaded() { return page.synth_compiled && (page.sound !== null || page.own_device); },
    get synthModule() { return page.synth_module; },
    // Goes to round(seconds x 44100), within the song, as a key would.
    seek(seconds) { command(() => page.module._web_player_seek_to_seconds(Number(seconds))); },
  });

  // The page's line of text: what the address got wrong and why there is no
  // sound stay in front of `text`.
  function say(text) {
    const lines = parameters.problems.length ? ['Not understood in the address: ' + parameters.problems.join('; ') + '.'] : [];
    if (page.silent_reason) lines.push(page.silent_reason + ': the scene runs silent.');
    if (text) lines.push(text);
    page.said = text;
    const shown = lines.join(' ');
    if (notice.textContent !== shown) notice.textContent = shown;
    notice.hidden = lines.length === 0;
  }

  function fail(text, details) {
    page.state = 'error';
    question.hidden = true;
    controls.hidden = true;
    hud.hidden = true;
    if (details) {
      log.textContent = text + '\n\n' + details;
      log.hidden = false;
      say('');
    } else {
      say(text);
    }
  }

  // The canvas's size on the page: the whole screen when fullscreen or
  // filling the page, else the largest 16:9 rectangle that fits the window.
  // Its drawing buffer is that many device pixels times the scale.
  function fit_canvas(scale) {
    let width;
    let height;
    if (document.fullscreenElement === canvas || page.filled) {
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
    const pixels_wide = Math.max(1, Math.round(width * ratio * scale));
    const pixels_high = Math.max(1, Math.round(height * ratio * scale));
    if (canvas.width !== pixels_wide) canvas.width = pixels_wide;
    if (canvas.height !== pixels_high) canvas.height = pixels_high;
  }

  // The audio clock in frames, as heard: the context's time at its output
  // carried forward to now, never ahead of what the context has rendered.
  // Without sound, the page's own clock.
  function heard_frame() {
    if (page.own_device || !page.audio) return performance.now() * SAMPLE_RATE / 1000;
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

  // Hands the device the request the transport made, if any.
  function send_request() {
    const module = page.module;
    const at = module._web_player_take_request();
    if (!at) return;
    const words = module.HEAPU32.slice(at / 4, at / 4 + module._web_player_request_words());
    if (page.sound) page.sound.port.postMessage({ request: words });
    else page.waiting_requests.push(words);
  }

  // Runs a transport command at the heard clock's now, sends its request and
  // draws what it changed at once.
  function command(run, event) {
    const module = page.module;
    if (!module || (page.state !== 'playing' && page.state !== 'paused')) return;
    wake_sound();
    const heard = heard_frame();
    module._web_player_clock(heard);
    const moves = module._web_player_move_serial();
    run();
    send_request();
    if (module._web_player_move_serial() !== moves) {
      page.key_press = { at: event ? event.timeStamp : performance.now(), heard, move: module._web_player_move_serial() };
    }
    page.address_at = 0;
    redraw_soon();
  }

  function redraw_soon() {
    if (!page.frame_request && page.state !== 'ended' && page.state !== 'error') page.frame_request = requestAnimationFrame(draw);
  }

  function draw(now) {
    page.frame_request = 0;
    if (page.state === 'ended' || page.state === 'error') return;
    const module = page.module;
    module._web_player_clock(heard_frame());
    if (page.own_device) module._web_player_run_own_device(performance.now() * SAMPLE_RATE / 1000);
    const mm = module._web_player_frame();
    send_request();  // a song that has reached its end holds there
    page.shown = module._web_player_shown();
    const playing = module._web_player_playing() === 1;
    if (page.state === 'playing' || page.state === 'paused') page.state = playing ? 'playing' : 'paused';
    // The scale: the automatic one while the song moves (or the timeline is
    // dragged), the full size for a held frame; a fixed one always.
    const live = (playing && page.state === 'playing') || page.scrubbing;
    const moving = live && mm !== page.mm;
    const since = moving && page.last_playing_frame !== null ? (now - page.last_playing_frame) / 1000 : 0;
    page.last_playing_frame = moving ? now : null;
    page.scale = live || !module._web_player_scale_is_automatic() ? module._web_player_scale(since) : 1;
    fit_canvas(page.scale);
    const drawn = mm + ' ' + canvas.width + 'x' + canvas.height;
    if (drawn !== page.drawn) {
      module._web_intro_frame(mm, canvas.width, canvas.height);
      page.drawn = drawn;
      page.frames_drawn += 1;
      if (moving) {
        page.frame_times.push(now);
        while (now - page.frame_times[0] > 1000) page.frame_times.shift();
      }
      if (page.first_frame_ms === null) page.first_frame_ms = Math.round(now);
      const press = page.key_press;
      if (press && press.move === module._web_player_move_serial() && !press.drawn) {
        press.drawn = true;
        // The frame is on the screen by the next animation frame.
        requestAnimationFrame((shown) => { page.key_to_frame_ms = Math.round(shown - press.at); });
      }
    }
    page.mm = mm;
    show_state(now, playing);
    page.frame_request = requestAnimationFrame(draw);
  }

  // A word on the page for a while.
  function tell(text, seconds = 6) {
    page.message = { text, until: performance.now() + seconds * 1000 };
    say(text);
  }

  // What the notice says now: the wait for the song, a page held by the
  // address, or the latest word for a while.
  function notice_text(now, playing) {
    const module = page.module;
    if (page.state === 'waiting') return page.said;
    if (module._web_player_waiting()) return module_text(module._web_player_waiting_text());
    if (page.message && now < page.message.until) return page.message.text;
    if (page.held_from_address && !playing) {
      return 'Held at ' + clock_text(page.shown) + ' by the address: Space or a click on the scene plays, ? lists the keys.';
    }
    return '';
  }

  // The notice, the HUD, the timeline and the address.
  function show_state(now, playing) {
    const module = page.module;
    if (playing) page.held_from_address = false;
    const text = notice_text(now, playing);
    if (text !== page.said) say(text);

    if (page.hud_shown) {
      const times = page.frame_times;
      const fps = times.length > 1 ? ((times.length - 1) * 1000 / (times[times.length - 1] - times[0])).toFixed(1) : '-';
      const scale = (module._web_player_scale_is_automatic() ? 'auto ' : '') + page.scale.toFixed(2);
      const hud_line = module_text(module._web_player_hud()) + '\n' + fps + ' fps  scale ' + scale + '  '
        + canvas.width + 'x' + canvas.height;
      if (hud_text.textContent !== hud_line) hud_text.textContent = hud_line;
      const first = module._web_player_levels() / 4;
      const levels = module.HEAPF32.subarray(first, first + meters.children.length);
      for (let voice = 0; voice < levels.length; ++voice) {
        // -48 dB to full scale, as intro-player's meters.
        const db = levels[voice] > 0 ? 20 * Math.log10(levels[voice]) : -48;
        meters.children[voice].style.height = Math.max(0, Math.min(1, (db + 48) / 48)) * 100 + '%';
      }
    }

    const idle = playing && !page.scrubbing && now > page.controls_until;
    controls.hidden = idle || !page.begun;
    document.body.classList.toggle('idle', idle && (page.fullscreen || page.filled));
    if (!controls.hidden) show_timeline();

    if (page.begun && now - page.address_at >= ADDRESS_EVERY_MS) {
      page.address_at = now;
      write_address();
    }
  }

  function clock_text(frame) {
    const ms = Math.round(frame * 1000 / SAMPLE_RATE);
    return Math.floor(ms / 60000) + ':' + String(Math.floor(ms / 1000) % 60).padStart(2, '0') + '.'
      + String(ms % 1000).padStart(3, '0');
  }

  function show_timeline() {
    const module = page.module;
    const song = module._web_player_song_frames();
    const percent = (frame) => (100 * frame / song) + '%';
    element('rendered').style.width = percent(page.frames_rendered);
    element('playhead').style.left = percent(page.shown);
    const loop = window.intro.loop;
    const loop_box = element('loop');
    loop_box.hidden = loop === null;
    if (loop) {
      loop_box.style.left = percent(loop[0]);
      loop_box.style.width = percent(loop[1] - loop[0]);
    }
    element('time-now').textContent = clock_text(page.shown) + ' / ' + clock_text(song);
    element('time-state').textContent = (module._web_player_playing() ? 'playing' : 'held')
      + (module._web_player_speed() !== 4 ? ' at ' + module._web_player_speed() / 4 + 'x, silent' : '');
  }

  function make_timeline_marks() {
    const song_seconds = page.module._web_player_song_frames() / SAMPLE_RATE;
    for (let seconds = TIMELINE_MARK_SECONDS; seconds < song_seconds; seconds += TIMELINE_MARK_SECONDS) {
      const mark = document.createElement('div');
      mark.className = 'mark';
      mark.style.left = (100 * seconds / song_seconds) + '%';
      mark.textContent = Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
      timeline.appendChild(mark);
    }
  }

  // The address for the state on screen: replaced, never pushed.
  function write_address() {
    const query = new URLSearchParams(module_text(page.module._web_player_address()));
    for (const name of ['scale', 'answer']) {
      const text = parameters[name];
      if (text !== null && text !== undefined) query.set(name, text);
    }
    const search = '?' + query.toString();
    if (search === page.address_written) return;
    page.address_written = search;
    history.replaceState(history.state, '', search + location.hash);
  }

  function show_controls(now = performance.now()) {
    page.controls_until = now + CONTROLS_HIDE_MS;
    if (page.begun && controls.hidden) {
      controls.hidden = false;
      show_timeline();
    }
  }

  // The timeline: a press holds the song under the pointer or finger, moving
  // follows it, letting go plays on if it played.
  function timeline_fraction(event) {
    const box = timeline.getBoundingClientRect();
    return Math.max(0, Math.min(1, (event.clientX - box.left) / box.width));
  }
  timeline.addEventListener('pointerdown', (event) => {
    if (page.state !== 'playing' && page.state !== 'paused') return;
    event.preventDefault();
    timeline.setPointerCapture(event.pointerId);
    page.scrubbing = true;
    command(() => page.module._web_player_scrub(0, timeline_fraction(event)), event);
  });
  timeline.addEventListener('pointermove', (event) => {
    if (!page.scrubbing) return;
    command(() => page.module._web_player_scrub(1, timeline_fraction(event)), event);
  });
  const scrub_end = (event) => {
    if (!page.scrubbing) return;
    page.scrubbing = false;
    command(() => page.module._web_player_scrub(2, timeline_fraction(event)), event);
    show_controls();
  };
  timeline.addEventListener('pointerup', scrub_end);
  timeline.addEventListener('pointercancel', scrub_end);
  window.addEventListener('pointermove', () => show_controls());
  // A click on the scene plays or holds; the first touch on a playing scene
  // only shows the timeline, as video pages do.
  canvas.addEventListener('pointerup', (event) => {
    if (page.state !== 'playing' && page.state !== 'paused') return;
    if (event.pointerType === 'touch' && controls.hidden) {
      show_controls();
      return;
    }
    command(() => page.module._web_player_toggle_play(), event);
  });

  // The sound: an audio context at the song's own rate and the worklet that
  // runs the sound device, made while the page loads (the context waits,
  // suspended, for a click or key that allows sound).
  function prepare_sound() {
    if (!window.isSecureContext || !window.AudioWorkletNode) {
      run_silent('This browser gives the page no sound worklet here (it needs a secure origin: https, or this machine\'s own address)');
      return;
    }
    let audio;
    try {
      audio = new AudioContext({ sampleRate: SAMPLE_RATE, latencyHint: 'interactive' });
    } catch (error) {
      run_silent('This browser gives no sound at ' + SAMPLE_RATE + ' Hz (' + error.message + ')');
      return;
    }
    page.audio = audio;
    const device_module = fetch('sound-device.wasm').then((response) => {
      if (!response.ok) throw new Error('sound-device.wasm: ' + response.status + ' ' + response.statusText);
      return response.arrayBuffer();
    });
    Promise.all([audio.audioWorklet.addModule('sound-worklet.js'), device_module]).then(([, bytes]) => {
      if (page.own_device || page.state === 'ended') return;
      const sound = new AudioWorkletNode(audio, 'intro-sound', {
        numberOfInputs: 0,
        outputChannelCount: [2],
        processorOptions: { device: bytes },
      });
      sound.port.onmessage = (event) => hear_device(event.data);
      sound.onprocessorerror = () => run_silent('The sound stopped with an error in its worklet');
      sound.port.postMessage({ chunks: page.chunk_channel.port2 }, [page.chunk_channel.port2]);
      sound.connect(audio.destination);
      page.sound = sound;
      for (const words of page.waiting_requests.splice(0)) sound.port.postMessage({ request: words });
    }).catch((error) => run_silent('The sound could not start (' + error.message + ')'));
  }

  // What the worklet's device says: its reports, the context frame where a
  // move was first heard, or that it failed.
  function hear_device(message) {
    const module = page.module;
    if (message.reports) {
      const words = module._web_player_report_words();
      const slot = module._web_player_report_slot() / 4;
      for (let at = 0; at < message.reports.length; at += words) {
        module.HEAPU32.set(message.reports.subarray(at, at + words), slot);
        module._web_player_add_report();
      }
    } else if (message.sounding) {
      const { move, context_frame } = message.sounding;
      if (page.start_frame === null) page.start_frame = context_frame;
      if (page.key_press && page.key_press.move === move && page.key_press.heard > 0) {
        page.seek_to_sound_ms = Math.round((context_frame - page.key_press.heard) * 1000 / SAMPLE_RATE);
      }
    } else if (message.failed) {
      run_silent('The sound device could not start (' + message.failed + ')');
    }
  }

  // A click or key allows sound: the context runs from then on.
  function wake_sound() {
    if (page.audio && page.audio.state === 'suspended' && !page.own_device) page.audio.resume().catch(() => {});
  }

  // The worker renders the song once, from its start, into the device.
  function start_rendering() {
    if (page.rendering) return;
    page.rendering = true;
    const module = page.module;
    const sound_port = page.own_device ? null : page.chunk_channel.port1;
    page.worker.postMessage({ type: 'start', sound_port, voices: module._web_player_voice_count() },
      sound_port ? [sound_port] : []);
  }

  function hear_worker(message) {
    const module = page.module;
    if (message.type === 'progress') {
      page.frames_rendered = message.frames_rendered;
      module._web_player_rendered(message.frames_rendered);
      const at = module._web_player_level_slots(message.level_first);
      if (at) {
        const room = (module._web_player_level_slot_count() - message.level_first) * meters.children.length;
        module.HEAPF32.set(message.levels.subarray(0, room), at / 4);
      }
    } else if (message.type === 'compiled') {
      page.synth_compiled = true;
      page.synth_module = message.module;
    } else if (message.type === 'failed') {
      fail('The song could not be rendered (' + message.text + ').');
    }
  }

  // Without sound the scene still runs, its time kept by a device of the
  // page's own on the page's clock.
  function run_silent(reason) {
    if (page.silent_reason || page.state === 'ended' || page.state === 'error') return;
    page.silent_reason = reason;
    say(page.said);
    if (page.audio) page.audio.close();
    page.audio = null;
    page.sound = null;
    if (page.module) use_own_device();
  }

  function use_own_device() {
    page.own_device = true;
    const module = page.module;
    module._web_player_clock(heard_frame());
    module._web_player_use_own_device(performance.now() * SAMPLE_RATE / 1000);
  }

  // What the answer sets going: fullscreen (or the page filled) or not, the
  // transport, the song's rendering, the picture.
  function begin(fullscreen) {
    question.hidden = true;
    page.begun = true;
    say('');
    page.fullscreen = fullscreen;
    if (fullscreen) go_fullscreen();
    wake_sound();
    start_rendering();
    page.state = parameters.paused ? 'paused' : 'playing';
    page.held_from_address = parameters.paused;
    if (!parameters.paused) command(() => page.module._web_player_play());
    show_controls();
    start_drawing();
  }

  function go_fullscreen() {
    canvas.hidden = false;
    const fill = (why) => {
      page.filled = true;
      document.body.classList.add('filled');
      if (why) tell(why + ': the scene fills the page instead.');
      redraw_soon();
    };
    if (!canvas.requestFullscreen) {
      fill('');
      return;
    }
    canvas.requestFullscreen().catch((error) => fill('Fullscreen was refused (' + error.message + ')'));
  }

  function toggle_fullscreen() {
    if (document.fullscreenElement) {
      page.leaving_fullscreen = true;
      document.exitFullscreen().catch(() => {});
    } else if (page.filled) {
      page.filled = false;
      document.body.classList.remove('filled');
    } else {
      page.fullscreen = true;
      go_fullscreen();
    }
    page.drawn = '';
  }

  function start_drawing() {
    canvas.hidden = false;
    fit_canvas(1);
    redraw_soon();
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
    controls.hidden = true;
    hud.hidden = true;
    keys.hidden = true;
    say('The intro has ended. Reload the page to see it again.');
  }

  // The frame on screen drawn at the canvas's full size and saved as a PNG
  // named by its time; intro-capture draws it at any other size.
  function save_picture() {
    const module = page.module;
    fit_canvas(1);
    module._web_intro_frame(page.mm, canvas.width, canvas.height);
    const name = 'intro-frame-' + page.mm + '-' + canvas.width + 'x' + canvas.height + '.png';
    const line = 'intro-capture frame ' + page.mm + ' picture.png --size WIDTHxHEIGHT';
    canvas.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
    page.drawn = '';
    tell('Saved ' + name + '. At any other size: ' + line + '.');
  }

  function ask() {
    page.state = 'question';
    question.hidden = false;
    const yes = element('yes');
    yes.addEventListener('click', () => page.state === 'question' && begin(true));
    element('no').addEventListener('click', () => page.state === 'question' && begin(false));
    yes.focus();
  }

  // An answer given in the address: the scene shows its first frame at once,
  // and the first click, tap or key (the gesture sound needs) sets it going;
  // held by the address, it begins at once and waits for Space.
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
      window.removeEventListener('click', go, true);
      window.removeEventListener('keydown', go, true);
      event.stopPropagation();
      begin(fullscreen);
    };
    window.addEventListener('click', go, true);
    window.addEventListener('keydown', go, true);
  }

  // The transport's keys, as intro-player's.
  const transport_keys = {
    ' ': (event) => !event.repeat && page.module._web_player_toggle_play(),
    ArrowLeft: (event) => page.module._web_player_seek_by(event.shiftKey ? -10 : -1),
    ArrowRight: (event) => page.module._web_player_seek_by(event.shiftKey ? 10 : 1),
    ',': () => page.module._web_player_step(-1),
    '.': () => page.module._web_player_step(1),
    Home: () => page.module._web_player_home(),
    '[': (event) => !event.repeat && page.module._web_player_mark_loop_start(),
    ']': (event) => !event.repeat && page.module._web_player_mark_loop_end(),
    Backspace: () => page.module._web_player_clear_loop(),
    '-': () => page.module._web_player_change_speed(-1),
    _: () => page.module._web_player_change_speed(-1),
    '+': () => page.module._web_player_change_speed(1),
    '=': () => page.module._web_player_change_speed(1),
  };

  window.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      end();
      return;
    }
    if (page.state === 'question') {
      if (event.key === 'y' || event.key === 'n') begin(event.key === 'y');
      return;
    }
    if (page.state !== 'playing' && page.state !== 'paused') return;
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    const run = transport_keys[event.key];
    if (run) {
      command(() => run(event), event);
    } else if (key === 'h') {
      page.hud_shown = !page.hud_shown;
      hud.hidden = !page.hud_shown;
    } else if (key === '?' || key === 'F1') {
      keys.hidden = !keys.hidden;
    } else if (key === 's') {
      save_picture();
    } else if (key === 'f') {
      toggle_fullscreen();
    } else {
      return;
    }
    event.preventDefault();
    show_controls();
    redraw_soon();
  });
  // Leaving fullscreen is Escape where the browser keeps that key to itself
  // (not when F left it).
  document.addEventListener('fullscreenchange', () => {
    page.drawn = '';
    if (document.fullscreenElement) return;
    if (page.leaving_fullscreen) {
      page.leaving_fullscreen = false;
      return;
    }
    if (page.fullscreen && page.state !== 'ended' && page.state !== 'error' && !page.filled) end();
  });

  function start_page(module) {
    page.module = module;
    const problems = module_text(module.ccall('web_player_read_address', 'number', ['string', 'string', 'string'],
      [parameters.at, parameters.loop, parameters.scale]));
    if (problems) parameters.problems.push(problems);
    page.shown = module._web_player_start_frame();
    page.mm = Math.round(page.shown * 1000 / SAMPLE_RATE);
    const started = module._web_intro_start();
    if (started === 1) {
      fail('This browser offers no WebGL2, which the scene is drawn with.');
      return;
    }
    if (started === 2) {
      fail('The scene\'s shader did not compile or link:', page.shader_log || '(no log)');
      return;
    }
    for (let voice = 0; voice < module._web_player_voice_count(); ++voice) {
      const meter = document.createElement('div');
      meter.style.background = '#' + module._web_player_voice_colour(voice).toString(16).padStart(6, '0');
      meters.appendChild(meter);
    }
    make_timeline_marks();
    page.worker = new Worker('synth-worker.js');
    page.worker.onmessage = (event) => hear_worker(event.data);
    page.chunk_channel = new MessageChannel();
    if (page.silent_reason) use_own_device();
    else prepare_sound();
    say('');
    if (parameters.answer) answer_from_address(parameters.answer === 'yes');
    else ask();
  }

  if (location.protocol === 'file:') {
    fail('The page needs a web server: opened as a file, the browser refuses it the workers and WebAssembly it runs '
      + 'on. Serve its folder (scripts/serve-web, or any static server) and open that address.');
    return;
  }
  if (typeof createIntroModule !== 'function') {
    fail('intro.js did not load: the page needs the files beside it on the server.');
    return;
  }
  // After a first visit the page plays without the network, where the
  // browser allows a service worker (a secure origin).
  if ('serviceWorker' in navigator && window.isSecureContext) {
    window.addEventListener('load', () => navigator.serviceWorker.register('sw.js').catch(() => {}));
  }
  createIntroModule({
    canvas,
    showMessage: (text) => { page.shader_log = text; },
  }).then(start_page, (error) => fail('The intro\'s WebAssembly did not load: ' + error));
})();
