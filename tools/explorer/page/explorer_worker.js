// A render worker: its own copy of the module renders bands of rows of the view an address's fragment
// names and sends their sRGB bytes back. Made from a blob: of the module's and this script's text, so that
// the page needs no file beside it.
"use strict";
const ready = ExplorerModule();
let shown = null;
let show = null;

self.onmessage = async (event) => {
  const job = event.data;
  const module = await ready;
  if (!show) show = module.cwrap("explorer_show", "string", ["string"]);
  if (job.fragment !== shown) {
    const view = JSON.parse(show(job.fragment));
    if (view.error) {
      self.postMessage({ job, error: view.error });
      return;
    }
    shown = job.fragment;
  }
  const start = performance.now();
  const at = module._explorer_render(job.first, job.end, job.samples);
  const length = (job.end - job.first) * job.width * 4;
  if (!at) {
    self.postMessage({ job, error: "the render failed" });
    return;
  }
  const bytes = module.HEAPU8.slice(at, at + length);
  self.postMessage({ job, bytes, milliseconds: performance.now() - start }, [bytes.buffer]);
};
