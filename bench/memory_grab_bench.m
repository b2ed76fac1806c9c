## memory_grab_bench (work_dir, grabs): resident memory of this Octave
## process before and after `grabs` movexGrab calls on a 320 x 240 RGB
## store, after a warm-up of 2000 calls; beside it the same for the
## zero-array extension, whose figure is the host's own drift (its
## allocator keeps some freed frame-sized blocks). Prints one INFO line for
## bench/run.
function memory_grab_bench (work_dir, grabs)
  h = 240; w = 320; n = 8;
  rand ("seed", 3);
  frames = uint8 (randi ([0 255], h, w, 3, n));
  file = fullfile (work_dir, "memory_rgb.store");
  movexStoreWrite (file, frames);
  handle = movexAttach (file);
  for k = 1:2000
    p = movexGrab (handle, mod (k, n));
  endfor
  before = resident_kb ();
  for k = 1:grabs
    p = movexGrab (handle, mod (k * 5, n));
  endfor
  after = resident_kb ();
  if (! isequal (p, double (frames(:, :, :, mod (grabs * 5, n) + 1))))
    error ("memory_grab_bench: the last grab is not the stored frame");
  endif
  movexRelease (handle);
  delete (file);
  for k = 1:2000
    z = movexBenchZeros (h, w);
  endfor
  zeros_before = resident_kb ();
  for k = 1:grabs
    z = movexBenchZeros (h, w);
  endfor
  zeros_after = resident_kb ();
  printf (["INFO|memory: %d grabs (320x240 RGB store): resident %d kB after warm-up, %d kB after, %+d kB " ...
           "(the zero-array extension, as many calls: %+d kB)\n"],
          grabs, before, after, after - before, zeros_after - zeros_before);
endfunction

function kb = resident_kb ()
  kb = str2double (regexp (fileread ("/proc/self/status"), 'VmRSS:\s*(\d+)', "tokens", "once"){1});
endfunction
