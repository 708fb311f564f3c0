// Asynchronous. Loads both faces of "Courier Prime": "style:status" of each face found, or the error.
const done = arguments[0];
Promise.all([document.fonts.load('16px "Courier Prime"'), document.fonts.load('italic 16px "Courier Prime"')]).then(
  (faces) => done(faces.map((found) => found.map((face) => face.style + ':' + face.status))),
  (error) => done(String(error)),
);
