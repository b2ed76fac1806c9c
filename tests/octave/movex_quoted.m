## TEXT = movex_quoted (VALUE): VALUE as Octave source text for a child
## host's code. Non-ASCII bytes go as numbers: Octave would replace bytes
## that are not UTF-8 in a source file.
function text = movex_quoted (value)
  if (any (double (value) > 127))
    text = sprintf ("char ([%s])", num2str (double (value)));
  else
    text = ["'" strrep(value, "'", "''") "'"];
  endif
endfunction
