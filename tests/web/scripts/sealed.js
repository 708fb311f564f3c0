// arguments: selector. Whether the secret field holding the first element matching it shows its value sealed.
return document.querySelector(arguments[0])?.closest('.secret-field')?.dataset.sealed === 'true';
