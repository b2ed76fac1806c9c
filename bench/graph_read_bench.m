## graph_read_bench (file, count): reading a graph-backed handle in order,
## movexGrab(h, k) for k = 1 .. count-1 (after frame 0), timed per call in
## Octave; then movexBenchZeros (a zero array of the frame's size, the
## host's own cost of a result that size, with the allocator as the grabs
## left it) as many times in the same process. Prints, in ms, one line
## each: ours per frame, the zero array per call, and the process's CPU
## time per frame over the grabs' loop (every thread).
function graph_read_bench (file, count)
  h = movexAttach (file);
  p = movexGrab (h, 0);
  [height, width, ~] = size (p);
  ours = zeros (1, count - 1);
  zeros_ms = zeros (1, count - 1);
  cpu = cputime ();
  for k = 1:count - 1
    t = tic (); p = movexGrab (h, k); ours(k) = toc (t);
  endfor
  cpu = cputime () - cpu;
  movexRelease (h);
  for k = 1:count - 1
    t = tic (); z = movexBenchZeros (height, width); zeros_ms(k) = toc (t);
  endfor
  printf ("%s\n", sprintf ("%.3f ", ours * 1000));
  printf ("%s\n", sprintf ("%.3f ", zeros_ms * 1000));
  printf ("%.3f\n", cpu * 1000 / (count - 1));
endfunction
