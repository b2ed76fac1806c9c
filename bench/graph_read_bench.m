## graph_read_bench (file, count): reading a graph-backed handle in order,
## movexGrab(h, k) for k = 1 .. count-1 (after frame 0), timed per call in
## Octave, each call followed by movexBenchZeros (a zero array of the
## frame's size: the host's own cost of a result that size, in the same
## state of the allocator), timed too. Then the same frames again on a new
## handle without the zero arrays, for the process's CPU time per frame
## (every thread) over that loop. Prints, in ms, one line each: ours per
## frame, the zero array per call, the CPU time per frame.
function graph_read_bench (file, count)
  h = movexAttach (file);
  p = movexGrab (h, 0);
  [height, width, ~] = size (p);
  ours = zeros (1, count - 1);
  zeros_ms = zeros (1, count - 1);
  for k = 1:count - 1
    t = tic (); p = movexGrab (h, k); ours(k) = toc (t);
    t = tic (); z = movexBenchZeros (height, width); zeros_ms(k) = toc (t);
  endfor
  movexRelease (h);
  h = movexAttach (file);
  p = movexGrab (h, 0);
  cpu = cputime ();
  for k = 1:count - 1
    p = movexGrab (h, k);
  endfor
  cpu = cputime () - cpu;
  movexRelease (h);
  printf ("%s\n", sprintf ("%.3f ", ours * 1000));
  printf ("%s\n", sprintf ("%.3f ", zeros_ms * 1000));
  printf ("%.3f\n", cpu * 1000 / (count - 1));
endfunction
