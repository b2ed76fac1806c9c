## graph_read_bench (file, count): reading a graph-backed handle in order,
## movexGrab(h, k) for k = 0 .. count-1, timed per call in Octave, against
## movexBenchZeros (a zero array of the frame's size, the host's own cost
## of a result that size) in the same process. Prints "ours_median
## ours_p10 ours_p90 zeros_median" in ms.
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
  ours *= 1000;
  zeros_ms *= 1000;
  printf ("%.3f %.3f %.3f %.3f\n", median (ours), quantile (ours, 0.1), quantile (ours, 0.9), median (zeros_ms));
endfunction
