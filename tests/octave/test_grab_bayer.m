## Bayer frame stores: movexGrab delivers the demosaiced frame. Checked on a
## worked example with known bytes, a flat frame, and against the plain
## reference movex_bayer_reference on random samples of several sizes,
## width 1600 (the other colour pattern) included.
function test_grab_bayer ()
  samples = [80 40 320 400; 400 40 320 200; 200 400 400 320; 400 80 320 40];
  red   = [10 10 30 50; 10 10 30 50; 15 15 22 30; 20 20 15 10];
  green = [133 13 106 133; 133 73 106 113; 133 133 106 106; 133 126 106 106];
  blue  = [61 152 244 244; 106 190 255 255; 152 228 255 255; 152 228 255 255];
  movexStoreWrite ("worked.store", uint16 (samples));
  handle = movexAttach ("worked.store");
  movex_expect (movexGrab (handle, 0), cat (3, red, green, blue), "worked example");
  movex_expect (movex_bayer_reference (samples), cat (3, red, green, blue), "reference on the worked example");
  movexRelease (handle);

  movexStoreWrite ("flat.store", uint16 (400 * ones (6, 8)));
  handle = movexAttach ("flat.store");
  movex_expect (movexGrab (handle, 0), repmat (reshape ([100 133 255], 1, 1, 3), 6, 8), "flat 400");
  movexRelease (handle);

  rand ("seed", 5);
  ## height, width, largest sample (1023: the byte range; above: saturation)
  cases = [1 1 1023; 1 6 1023; 5 1 1023; 2 2 1023; 3 5 4095; 6 9 1023; 7 8 65535; 4 1600 1023; 3 1600 2047];
  for k = 1:rows (cases)
    h = cases(k, 1);
    w = cases(k, 2);
    frames = uint16 (randi ([0 cases(k, 3)], h, w, 3));
    file = sprintf ("bayer_%dx%d.store", h, w);
    movexStoreWrite (file, frames);
    planar = movexAttach (file);
    interleaved = movexAttach (file, 1);
    for n = [1 0 2]
      expected = movex_bayer_reference (frames(:, :, n + 1));
      label = sprintf ("%s frame %d", file, n);
      movex_expect (movexGrab (planar, n), expected, label);
      movex_expect (movexGrab (interleaved, n), reshape (permute (expected, [3 2 1]), h, w, 3), [label " Rgb"]);
    endfor
    movexRelease (planar);
    movexRelease (interleaved);
  endfor
endfunction
