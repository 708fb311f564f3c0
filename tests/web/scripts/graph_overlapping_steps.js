// How many pairs of drawn steps share screen space.
const boxes = [...document.querySelectorAll('.react-flow__node')].map((n) => n.getBoundingClientRect());
let found = 0;
for (let i = 0; i < boxes.length; i++) {
  for (let j = i + 1; j < boxes.length; j++) {
    const [a, b] = [boxes[i], boxes[j]];
    if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) found++;
  }
}
return found;
