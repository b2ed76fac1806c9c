## octave_grab_bench (work_dir, repeats): movexGrab per frame in Octave on a
## 1600 x 1200 RGB store (zlib level 6, smooth picture with mild noise)
## against movexBenchZeros, which returns a zero array of the same size, in
## the same Octave process, alternately. Prints one ROW line for bench/run.
function octave_grab_bench (work_dir, repeats)
  h = 1200; w = 1600; n = 8;
  [x, y] = meshgrid (0:w-1, 0:h-1);
  frames = zeros (h, w, 3, n, "uint8");
  rand ("seed", 1);
  for k = 1:n
    for c = 1:3
      smooth = mod (floor (x * c / 13) + floor (y / 7) + 5 * k, 220) + 16;
      frames(:, :, c, k) = uint8 (smooth + randi ([-3 3], h, w));
    endfor
  endfor
  file = fullfile (work_dir, "bench_rgb.store");
  movexStoreWrite (file, frames);
  handle = movexAttach (file);

  ## The check before any timing.
  if (! isequal (movexGrab (handle, 3), double (frames(:, :, :, 4))))
    error ("octave_grab_bench: movexGrab did not return the stored frame");
  endif
  clear frames x y;

  order = [5 2 7 0 3 6 1 4];
  ours = zeros (1, repeats);
  peer = zeros (1, repeats);
  p = movexGrab (handle, 0);
  z = movexBenchZeros (h, w);
  for r = 1:repeats
    frame = order(mod (r - 1, n) + 1);
    t = tic (); p = movexGrab (handle, frame); ours(r) = toc (t);
    t = tic (); z = movexBenchZeros (h, w); peer(r) = toc (t);
  endfor
  movexRelease (handle);
  delete (file);

  ours *= 1000; peer *= 1000;
  ratios = ours ./ peer;
  printf ("ROW|Octave grab|ms|%.2f|%.2f|%.2f|%.2f|%.2f|%.2f|%.3f|%.3f|%.3f|1.20|%s\n",
          median (ours), quantile (ours, 0.1), quantile (ours, 0.9),
          median (peer), quantile (peer, 0.1), quantile (peer, 0.9),
          median (ours) / median (peer), quantile (ratios, 0.1), quantile (ratios, 0.9),
          "zero-array extension, same Octave");
endfunction
