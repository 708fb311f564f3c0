// The page as the window loaded it: its title, the body's font size (the style sheet applied),
// whether the page has its invoke function, and what eval gives ('blocked' when the content
// security policy refuses it).
let evaluated;
try {
  evaluated = eval('1');
} catch {
  evaluated = 'blocked';
}
return [document.title, getComputedStyle(document.body).fontSize, typeof window.kestrafin.invoke, evaluated];
