## graph_grab_bench (file, fps, frames_csv): one random-access movexGrab on
## a graph-backed handle, timed per call in Octave over the frames listed
## (comma-separated). Every frame's number is checked before the times are
## printed, in ms, one line each: ours per frame; movexBenchZeros per frame
## for the frame's size (what the host costs any extension that returns an
## array that size, with the allocator and the handle as the grabs left
## them); and the process's CPU time per grab over the grabs' loop (every
## thread).
function graph_grab_bench (file, fps, frames_csv)
  frames = str2double (strsplit (frames_csv, ","));
  h = movexAttach (file);
  p = movexGrab (h, 0);  # the first run realises the pipeline
  # Between grabs only the 48 values at the centres of the frame number's
  # cells are kept; the number is read from them after the loop. The full
  # decode_frame_id takes about 2 ms, and an idle pause of that length
  # between two grabs makes the second slower (the media threads have gone
  # to sleep): the peer's check between its grabs takes microseconds.
  [height, width, ~] = size (p);
  cell = max (1, min (fix (width / 8), fix (height / 4)));
  bit = 0:15;
  rows = fix (bit / 8) * cell + fix (cell / 2) + 1;
  columns = mod (bit, 8) * cell + fix (cell / 2) + 1;
  centres = sub2ind (size (p), repmat (rows, 1, 3), repmat (columns, 1, 3), kron (1:3, ones (1, 16)));
  times = zeros (size (frames));
  values = zeros (numel (frames), numel (centres));
  cpu = cputime ();
  for i = 1:numel (frames)
    t = tic (); p = movexGrab (h, frames(i)); times(i) = toc (t);
    values(i, :) = p(centres);
  endfor
  cpu = cputime () - cpu;
  # The zero arrays while the handle is still open, as the grabs were: once
  # the graph has gone, freed memory lies at the top of the heap and the
  # allocator gives a 640 x 480 array's pages back after every call (3.6-5
  # ms a zero array instead of 0.5).
  zeros_ms = zeros (size (frames));
  for i = 1:numel (frames)
    t = tic (); z = movexBenchZeros (height, width); zeros_ms(i) = toc (t);
  endfor
  movexRelease (h);
  lit = (values(:, 1:16) + values(:, 17:32) + values(:, 33:48)) / 3 > 127.5;
  ids = (lit * (2 .^ bit)')';
  if (! isequal (ids, frames))
    error ("graph_grab_bench: asked for %s, got %s", mat2str (frames), mat2str (ids));
  endif
  printf ("%s\n", sprintf ("%.3f ", times * 1000));
  printf ("%s\n", sprintf ("%.3f ", zeros_ms * 1000));
  printf ("%.3f\n", cpu * 1000 / numel (frames));
endfunction
