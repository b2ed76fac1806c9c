## movexRelease: gives a handle's record back and clears the handle's bytes
## in place, so the handle and every copy of it (they share their data)
## take movexGrab's usage path afterwards, and a second release only warns
## that the handle is not open. Wrong arguments take movexRelease's usage
## path.
## Repeated open, read and release, and repeated failing reads, keep the
## process's memory flat.
function test_release ()
  frames = uint8 (randi ([0 255], 3, 4, 3, 2));
  movexStoreWrite ("release.store", frames);
  grab_usage = ["Incorrect number of either input or ouptut arguments or incorrect data type for inputs, usage is as follows \n", ...
                "[frame_pixmap:double HxWx3] = movexGrab(movex_handle:movexAttach output, frame_number:double)\n"];
  release_usage = "Incorrect arguments, usage is as follows \nmovexRelease(movex_handle:movexAttach output)\n";
  invalid = "Invalid Movex handle or incorrect inputs.";
  not_open = ["warning: movexRelease: the handle is not open (released already, or not made by movexAttach ", ...
              "in this session): nothing to release\n"];
  warning ("off", "backtrace", "local");

  h = movexAttach ("release.store");
  movex_expect (movexGrab (h, 1), double (frames(:, :, :, 2)), "before release");
  copy = h;
  in_cell = {h};
  in_struct.handle = h;
  movexRelease (h);
  holders = {"the handle", h; "a copy", copy; "a cell's copy", in_cell{1}; "a struct's copy", in_struct.handle};
  for k = 1:rows (holders)
    [name, released] = holders{k, :};
    movex_expect (released, zeros (1, 24), [name " after release"]);
    [printed, message] = movex_capture (@() movexGrab (released, 0), 1);
    movex_expect ({printed, message}, {grab_usage, ["movexGrab: " invalid]}, ["movexGrab on " name]);
    [printed, message] = movex_capture (@() movexRelease (released), 0);
    movex_expect ({printed, message}, {not_open, ""}, ["second release of " name]);
  endfor

  ## A handle that was never read from releases as well.
  movexRelease (movexAttach ("release.store"));

  live = movexAttach ("release.store");
  bad_calls = {
    "no arguments",       @() movexRelease (),                 0
    "two arguments",      @() movexRelease (live, live),       0
    "output requested",   @() movexRelease (live),             1
    "23 elements",        @() movexRelease (live(1:23)),       0
    "single",             @() movexRelease (single (live)),    0
    "complex",            @() movexRelease (complex (live, live)), 0
  };
  for k = 1:rows (bad_calls)
    [printed, message] = movex_capture (bad_calls{k, 2}, bad_calls{k, 3});
    movex_expect ({printed, message}, {release_usage, ["movexRelease: " invalid]}, bad_calls{k, 1});
  endfor
  movex_expect (movexGrab (live, 0), double (frames(:, :, :, 1)), "live handle after the refused releases");
  [printed, message] = movex_capture (@() movexRelease (zeros (1, 24)), 0);
  movex_expect ({printed, message}, {not_open, ""}, "zero-filled handle");
  movexRelease (live);

  ## Memory: 40 rounds on 1200 x 1600 frames. Each round that leaked its
  ## record would keep at least 17 MB (its buffers), each failing read that
  ## leaked its result 46 MB. Besides the last frame, the allocator keeps
  ## up to two freed blocks of a frame's size (47 MB each) for the next
  ## grabs, by design (movexGrab's help).
  big = zeros (1200, 1600, 3, 2, "uint8");
  big(:, :, 1, 1) = repmat (uint8 (mod (0:1599, 256)), 1200, 1);
  movexStoreWrite ("big.store", big);
  corrupt_frame_1 ("big.store");
  baseline = resident_mb ();
  for round = 1:40
    h = movexAttach ("big.store");
    frame = movexGrab (h, 0);
    [~, message] = movex_capture (@() movexGrab (h, 1), 1);
    movexRelease (h);
  endfor
  movex_expect (message, "movexGrab: cannot read frame 1 of 'big.store'", "failing read of the big store");
  movex_expect (frame(1, 200:201, 1), [199 200], "pixels of the big frame");
  growth = resident_mb () - baseline;
  if (growth > 100 + 2 * 47)
    error ("resident memory grew by %.0f MB over 40 rounds", growth);
  endif
endfunction

function mb = resident_mb ()
  status = fileread ("/proc/self/status");
  mb = str2double (regexp (status, "VmRSS:\\s*(\\d+)", "tokens", "once"){1}) / 1024;
endfunction

## Flips the checksum bytes at the end of frame 1 (of 2).
function corrupt_frame_1 (file)
  fid = fopen (file, "r+");
  fseek (fid, 0, "eof");
  file_size = ftell (fid);
  fseek (fid, file_size - 4, "bof");
  checksum = fread (fid, 4, "uint8=>uint8");
  fseek (fid, file_size - 4, "bof");
  fwrite (fid, bitcmp (checksum), "uint8");
  fclose (fid);
endfunction
