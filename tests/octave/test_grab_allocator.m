## The allocator tuned for large frames (movexGrab's help): once movexGrab
## has returned a 1080p frame, blocks of that frame's size come from the
## heap and stay there when freed, up to about two of them; larger blocks
## are still mapped on their own. Before any large frame, after small ones
## only, with MOVEX_KEEP_ALLOCATOR=1 or with the user's own
## MALLOC_MMAP_THRESHOLD_ or MALLOC_TRIM_THRESHOLD_, the allocator is left
## as it was: a 1080p-sized block is mapped and given back at once. A
## smaller large frame after the 1080p one lowers nothing. Each case runs in
## a child octave-cli (the settings are its process's), which reports
## through movexTestHeap how the allocator served its blocks.
function test_grab_allocator ()
  movexStoreWrite ("hd.store", zeros (1080, 1920, 3, "uint8"));
  movexStoreWrite ("uxga.store", zeros (1200, 1600, 3, "uint8"));
  movexStoreWrite ("vga.store", zeros (480, 640, 3, "uint8"));
  hd = 1080 * 1920 * 3 * 8;  # bytes of a 1080p frame's array
  bound = 2 * hd + 2^22;     # what the heap may keep: two such arrays
  left = [1 1];              # [mapped, given back]: the allocator's defaults
  kept = [0 0];
  ## label, the child's environment, stores grabbed in order, probes
  ## {bytes, blocks, expected [mapped, given back] (NaN: either)}. Freed
  ## blocks of earlier frames serve a probe's first blocks whatever the
  ## thresholds: where it matters, a probe takes more blocks than that.
  cases = {
    "no frame yet", "", {}, {hd, 1, left}
    "small frames only", "", {"vga.store"}, {hd, 1, left; 33 * 2^20, 1, left}
    "after a 1080p frame", "", {"hd.store"}, ...
      {hd, 1, kept; hd, 2, kept; hd, 4, [0 NaN]; hd + 2^21, 1, left}
    "a smaller large frame after it", "", {"hd.store", "uxga.store"}, {hd, 4, [0 NaN]}
    "MOVEX_KEEP_ALLOCATOR=1", "export MOVEX_KEEP_ALLOCATOR=1", {"hd.store"}, {hd, 1, left}
    "MOVEX_KEEP_ALLOCATOR=0", "export MOVEX_KEEP_ALLOCATOR=0", {"hd.store"}, {hd, 1, kept}
    "the user's mmap threshold", "export MALLOC_MMAP_THRESHOLD_=33554432", {"hd.store"}, {hd, 1, left}
    "the user's trim threshold", "export MALLOC_TRIM_THRESHOLD_=1073741824", {"hd.store"}, {hd, 1, left}
  };
  for c = 1:rows (cases)
    [label, setup, stores, probes] = cases{c, :};
    code = "addpath (getenv ('MOVEX_TEST_MEX_DIR'));\n";
    for s = 1:numel (stores)
      code = [code sprintf("h = movexAttach ('%s'); frame = movexGrab (h, 0); movexRelease (h);\n", stores{s})];
    endfor
    for p = 1:rows (probes)
      code = [code sprintf("[m, g, k] = movexTestHeap (%d, %d); printf ('probe %%d %%d %%d\\n', m, g, k);\n", ...
                           probes{p, 1:2})];
    endfor
    shell = "unset MALLOC_MMAP_THRESHOLD_ MALLOC_TRIM_THRESHOLD_ MOVEX_KEEP_ALLOCATOR";
    if (! isempty (setup))
      shell = [shell "; " setup];
    endif
    [err_text, out_text, status] = movex_child (code, 120, shell);
    if (status != 0)
      error ("%s: octave-cli ended with status %d\nstdout: %s\nstderr: %s", label, status, out_text, err_text);
    endif
    got = sscanf (out_text, "probe %d %d %d\n", [3 Inf])';
    movex_expect (rows (got), rows (probes), sprintf ("%s: probes reported", label));
    for p = 1:rows (probes)
      what = sprintf ("%s: %d blocks of %d bytes", label, probes{p, 2}, probes{p, 1});
      expected = probes{p, 3};
      movex_expect (got(p, ! isnan (expected)), expected(! isnan (expected)), [what ": [mapped, given back]"]);
      if (got(p, 3) > bound)
        error ("%s: the heap kept %d bytes, more than two frames' arrays (%d)", what, got(p, 3), bound);
      endif
    endfor
  endfor
endfunction
