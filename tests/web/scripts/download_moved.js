// arguments: percent. Whether the download under way is past it.
return Number(document.querySelector('[data-status=Downloading] [role=progressbar]')?.getAttribute('aria-valuenow')) > arguments[0];
