## [OUT, WAITED] = movex_wait_child (PID, LIMIT): waits for the child
## process PID (started with system (..., "async"), its standard output in
## child_out.txt) to end, killing it after LIMIT seconds (a hang guard);
## returns what it printed and how many seconds the wait took.
function [out_text, waited] = movex_wait_child (pid, limit)
  started = tic ();
  while (waitpid (pid, WNOHANG ()) != pid)
    if (toc (started) > limit)
      kill (pid, 9);
      waitpid (pid);
      error ("movex_wait_child: the child did not end within %d s: %s", limit, fileread ("child_err.txt"));
    endif
    pause (0.02);
  endwhile
  waited = toc (started);
  out_text = fileread ("child_out.txt");
endfunction
