## movex_expect (ACTUAL, EXPECTED, LABEL): raises an error naming LABEL
## unless ACTUAL and EXPECTED are equal in class, size and value. For
## arrays the error shows the first differing element; cells are compared
## element by element.
function movex_expect (actual, expected, label)
  if (isequal (class (actual), class (expected)) && isequal (size (actual), size (expected))
      && isequaln (actual, expected))
    return;
  endif
  if (iscell (expected) && iscell (actual) && isequal (size (actual), size (expected)))
    for i = 1:numel (expected)
      movex_expect (actual{i}, expected{i}, sprintf ("%s{%d}", label, i));
    endfor
  elseif (ischar (expected) || ischar (actual))
    error ("%s:\n  expected [%s]\n  got      [%s]", label, show (expected), show (actual));
  elseif (! isequal (size (actual), size (expected)) || ! isequal (class (actual), class (expected)))
    error ("%s: expected %s %s, got %s %s", label, class (expected), mat2str (size (expected)),
           class (actual), mat2str (size (actual)));
  else
    i = find (actual(:) != expected(:), 1);
    subscripts = cell (1, ndims (actual));
    [subscripts{:}] = ind2sub (size (actual), i);
    error ("%s: %d of %d elements differ; first at (%s): expected %g, got %g", label,
           nnz (actual(:) != expected(:)), numel (actual), strjoin (cellfun (@num2str, subscripts,
           "UniformOutput", false), ","), expected(i), actual(i));
  endif
endfunction

function text = show (value)
  if (ischar (value))
    text = strrep (strrep (value, "\\", "\\\\"), "\n", "\\n");
  else
    text = mat2str (value);
  endif
endfunction
