// Asynchronous. Measures the tree of the bench's project: opening and closing its folder "big"
// (15 runs, each with a click that changes nothing as the peer), then scrolling through it a
// screen a frame against a plain scrolling box of the same size. Gives the times in ms, or the
// error with the rows it saw.
const done = arguments[arguments.length - 1];
const tree = document.querySelector('[role=tree]');
const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
// The folder's row, once the tree has drawn the top again (a scroll is drawn a frame or two late).
const big = async () => {
  tree.scrollTop = 0;
  for (let frame = 0; frame < 120; frame++) {
    const row = [...tree.querySelectorAll('[role=treeitem]')].find((r) => /^[▸▾]big$/.test(r.textContent));
    if (row) return row;
    await painted();
  }
  throw new Error('the folder row is not drawn');
};
const timed = async (act) => { const start = performance.now(); act(); await painted(); return performance.now() - start; };
const frames = async (box) => {
  const gaps = [];
  let last = null;
  await new Promise((resolve) => {
    const step = (now) => {
      if (last !== null) gaps.push(now - last);
      last = now;
      box.scrollTop = (box.scrollTop + box.clientHeight) % (box.scrollHeight - box.clientHeight);
      if (gaps.length < 180) requestAnimationFrame(step); else resolve();
    };
    requestAnimationFrame(step);
  });
  return gaps;
};
(async () => {
  const open = [], peer = [];
  for (let run = 0; run < 15; run++) {
    const closed = await big();
    open.push(await timed(() => closed.click()));
    if (!tree.querySelector('[role=treeitem][aria-setsize="10000"]')) throw new Error('the folder did not open');
    const opened = await big();
    await timed(() => opened.click());
    peer.push(await timed(() => document.body.dispatchEvent(new MouseEvent('click', { bubbles: true }))));
  }
  const last = await big();
  await timed(() => last.click());
  const drawn = tree.querySelectorAll('[role=treeitem]').length;
  const scroll = await frames(tree);
  const plain = document.createElement('div');
  plain.style.cssText = `position:fixed;left:0;top:0;width:${tree.clientWidth}px;height:${tree.clientHeight}px;overflow:auto`;
  const inner = document.createElement('div');
  inner.style.height = `${tree.scrollHeight}px`;
  plain.append(inner);
  document.body.append(plain);
  const plainScroll = await frames(plain);
  plain.remove();
  done({ open, peer, scroll, plainScroll, drawn });
})().catch((error) => done({ error: `${error} with rows ${[...tree.querySelectorAll('[role=treeitem]')].slice(0, 4).map((r) => r.textContent)} at ${tree.scrollTop}` }));
