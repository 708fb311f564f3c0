// arguments: event. How many times the page has received the event.
return window.kestrafin.received.filter((e) => e.event === arguments[0]).length;
