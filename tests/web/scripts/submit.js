// arguments: selector. Submits the form as its submit button would.
document.querySelector(arguments[0]).requestSubmit();
return true;
