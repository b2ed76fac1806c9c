## [PRINTED, MESSAGE, RESULT] = movex_capture (FN, NOUT): calls FN with NOUT
## (0 to 3) outputs and returns what it printed to the console, the message
## of the error it raised ("" if none) and its result ([] if none).
function [printed, message, result] = movex_capture (fn, nout)
  message = "";
  result = [];
  if (nout == 0)
    printed = evalc ("try, fn (); catch err, message = err.message; end_try_catch");
  elseif (nout == 1)
    printed = evalc ("try, result = fn (); catch err, message = err.message; end_try_catch");
  elseif (nout == 2)
    printed = evalc ("try, [result, ~] = fn (); catch err, message = err.message; end_try_catch");
  else
    printed = evalc ("try, [result, ~, ~] = fn (); catch err, message = err.message; end_try_catch");
  endif
endfunction
