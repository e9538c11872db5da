import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const jsRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const repoRoot = resolve(jsRoot, '..');
export const repoPath = (p) => join(repoRoot, p);

/** The native tool the results are compared with: TKV_TOOL, or a build of the repository. */
export function nativeTool() {
  const tool = [process.env.TKV_TOOL, repoPath('build/default/cli/tkv'), repoPath('build/js-host/cli/tkv')].find(
    (p) => p && existsSync(p),
  );
  if (!tool) {
    throw new Error('no native tkv tool to compare with: build it (cmake --workflow --preset default) or set TKV_TOOL');
  }
  return tool;
}
