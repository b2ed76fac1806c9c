## [OUT, WAITED] = movex_interrupt_open (FILE, DELAY): opens FILE with
## movexAttach in a child Octave, sends the child SIGINT (Ctrl-C) DELAY
## seconds after it starts the open, and returns what the child printed (the
## open's error in brackets, then the media objects still alive) and how many
## seconds it took to end after the signal.
function [out_text, waited] = movex_interrupt_open (file, delay)
  pid = movex_start_child (["printf ('opening\\n'); fflush (stdout);\n", ...
                            "try\n  movexAttach ('" file "');\n  printf ('returned\\n');\n", ...
                            "catch err\n  printf ('[%s]\\n', err.message);\nend\n", ...
                            "[live, com] = movexAttach ('--live-objects');\nprintf ('alive %d %d\\n', live, com);\n"],
                           @() exist ("child_out.txt", "file") && ! isempty (strfind (fileread ("child_out.txt"), "opening")));
  pause (delay);
  kill (pid, 2);
  [out_text, waited] = movex_wait_child (pid, 15);
endfunction
