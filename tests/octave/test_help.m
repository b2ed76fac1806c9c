## help for each module: the comment-only .m file beside it gives the text
## (non-empty, naming every argument and output, with an example), while
## calling the name still runs the module itself (its own usage error, not
## a script that does nothing). movex_help_check is shared with the
## package test.
function test_help ()
  movex_help_check (fileparts (which ("movexGrab")));
endfunction
