// arguments: event, count. Whether the page has received the event more than that many times.
return window.kestrafin.received.filter((e) => e.event === arguments[0]).length > arguments[1];
