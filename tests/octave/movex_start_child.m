## PID = movex_start_child (CODE, READY): starts Octave CODE in a child
## octave-cli with the extensions on its path, in the current directory,
## without waiting for it (its output in child_out.txt and child_err.txt),
## and returns its process id once READY () is true: the child has got as
## far as the caller needs. A child not ready within 60 s is killed.
function pid = movex_start_child (code, ready)
  movex_write_bytes ("child_code.m", code);
  for stale = {"child_out.txt", "child_err.txt"}
    if (exist (stale{1}, "file"))
      delete (stale{1});
    endif
  endfor
  pid = system (sprintf (["exec '%s' --no-gui --norc --quiet --no-history --eval \"addpath ('%s'); ", ...
                          "source ('child_code.m');\" > child_out.txt 2> child_err.txt"],
                         getenv ("MOVEX_OCTAVE_CLI"), fileparts (which ("movexGrab"))), false, "async");
  started = tic ();
  while (! ready ())
    if (toc (started) > 60)
      kill (pid, 9);
      waitpid (pid);
      error ("movex_start_child: the child was not ready after 60 s: %s", fileread ("child_err.txt"));
    endif
    pause (0.02);
  endwhile
endfunction
