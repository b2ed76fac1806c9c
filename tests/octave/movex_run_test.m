## movex_run_test (NAME, MEX_DIR): runs the test function NAME against the
## extensions built in MEX_DIR, in a fresh temporary directory that is
## removed afterwards. Any failed check raises an error, which makes
## octave-cli exit with a nonzero status.
function movex_run_test (name, mex_dir)
  addpath (mex_dir);
  for extension = {"movexGrab", "movexAttach", "movexRelease", "movexStoreWrite"}
    if (exist (extension{1}, "file") != 3)
      error ("movex_run_test: extension %s is not built in %s", extension{1}, mex_dir);
    endif
  endfor
  cleanup = movex_temp_dir ();
  feval (name);
  printf ("%s: passed\n", name);
endfunction
