// arguments: tool. The status the dependencies screen shows for the tool, or '' when it lists none.
const row = document.querySelector(`[data-screen=dependencies] [data-tool=${JSON.stringify(arguments[0])}]`);
return row ? row.dataset.status : '';
