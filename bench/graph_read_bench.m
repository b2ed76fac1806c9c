## graph_read_bench (file, count): reading a graph-backed handle in order,
## movexGrab(h, k) for k = 1 .. count-1 (after frame 0). First on one
## handle for the process's CPU time per frame (every thread) over that
## loop; then on a second handle, timed per call in Octave, each call
## followed by movexBenchZeros (a zero array of the frame's size: the
## host's own cost of a result that size, in the same state of the
## allocator), timed too. Both handles stay open to the end: once a graph
## has gone, the freed memory at the top of the heap makes the allocator
## give a 640 x 480 array's pages back after every call (the next reader's
## CPU time per frame doubled). Prints, in ms, one line each: ours per
## frame, the zero array per call, the CPU time per frame.
function graph_read_bench (file, count)
  first = movexAttach (file);
  p = movexGrab (first, 0);
  [height, width, ~] = size (p);
  cpu = cputime ();
  for k = 1:count - 1
    p = movexGrab (first, k);
  endfor
  cpu = cputime () - cpu;
  h = movexAttach (file);
  p = movexGrab (h, 0);
  ours = zeros (1, count - 1);
  zeros_ms = zeros (1, count - 1);
  for k = 1:count - 1
    t = tic (); p = movexGrab (h, k); ours(k) = toc (t);
    t = tic (); z = movexBenchZeros (height, width); zeros_ms(k) = toc (t);
  endfor
  movexRelease (h);
  movexRelease (first);
  printf ("%s\n", sprintf ("%.3f ", ours * 1000));
  printf ("%s\n", sprintf ("%.3f ", zeros_ms * 1000));
  printf ("%.3f\n", cpu * 1000 / (count - 1));
endfunction
