// Runs after the page's script: where that script is missing (the page was
// opened before the package was built), the page says how to build it
// instead of staying on "Loading…".  Kept apart from the built script, as it
// must work without it.
if (document.body.dataset.script !== 'loaded') {
  const status = document.getElementById('status');
  status.textContent = 'The page’s script (tkv-page.js) is missing: in the js folder, run npm run build, then reload.';
  status.classList.add('error');
}
