import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const jsRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const repoRoot = resolve(jsRoot, '..');
export const repoPath = (p) => join(repoRoot, p);
