// SPDX-License-Identifier: MIT
// A PulseAudio server of the tests' own, with one null sink, for Firefox: with no sound server
// its audio context stays suspended and the page plays silently. The server lives in a folder
// of its own (its socket, its runtime files) and ends with stop(). Where Debian's pulseaudio
// is missing, there is none, and Firefox's sound goes untested.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// { env, stop() }, env holding PULSE_SERVER; or null without pulseaudio.
export async function startSoundServer() {
  if (spawnSync('pulseaudio', ['--version']).status !== 0) return null;
  const dir = mkdtempSync(join(tmpdir(), 'kelmori-pulse-'));
  const socket = join(dir, 'native');
  writeFileSync(join(dir, 'default.pa'), [
    'load-module module-null-sink sink_name=kelmori_tests',
    'set-default-sink kelmori_tests',
    `load-module module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    '',
  ].join('\n'));
  const env = { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir };
  const server = spawn('pulseaudio', [
    '-n', '-F', join(dir, 'default.pa'), '--daemonize=no', '--exit-idle-time=-1',
    '--use-pid-file=no', '--disallow-exit', '--log-target=stderr', '--log-level=error',
  ], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  server.stderr.on('data', chunk => { errors += chunk; });
  const exited = new Promise(resolve => server.once('exit', resolve));
  // Ready once its socket is there; a server that neither makes it nor ends in 10 s is hung.
  const given = Date.now() + 10_000;
  const ready = await new Promise(resolve => {
    const look = () => {
      if (existsSync(socket)) resolve(true);
      else if (server.exitCode !== null || Date.now() > given) resolve(false);
      else setTimeout(look, 20);
    };
    look();
  });
  const stop = async () => {
    if (server.exitCode === null) {
      server.kill('SIGTERM');
      await exited;
    }
    rmSync(dir, { recursive: true, force: true });
  };
  if (!ready) {
    await stop();
    console.warn(`pulseaudio did not start: ${errors.trim()}`);
    return null;
  }
  return { env: { PULSE_SERVER: `unix:${socket}` }, stop };
}
