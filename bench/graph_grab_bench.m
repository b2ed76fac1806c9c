## graph_grab_bench (file, fps, frames_csv): one random-access movexGrab on
## a graph-backed handle, timed per call in Octave over the frames listed
## (comma-separated). Every frame's number is checked before the times are
## printed as "median_ms p10_ms p90_ms".
function graph_grab_bench (file, fps, frames_csv)
  frames = str2double (strsplit (frames_csv, ","));
  h = movexAttach (file);
  p = movexGrab (h, 0);  # the first run realises the pipeline
  times = zeros (size (frames));
  ids = zeros (size (frames));
  for i = 1:numel (frames)
    t = tic (); p = movexGrab (h, frames(i)); times(i) = toc (t);
    ids(i) = decode_frame_id (p);
  endfor
  movexRelease (h);
  if (! isequal (ids, frames))
    error ("graph_grab_bench: asked for %s, got %s", mat2str (frames), mat2str (ids));
  endif
  times *= 1000;
  printf ("%.2f %.2f %.2f\n", median (times), quantile (times, 0.1), quantile (times, 0.9));
endfunction
