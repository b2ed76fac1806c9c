## conversion_bench (input, work_dir, repeats): movexRemux of `input`
## against gst-launch-1.0 running the equivalent pipeline (decode, a queue,
## convert to BGR, AVI mux, file: the thread boundary our realisation puts
## after the decoder), alternately in one Octave process; timed beside
## them: the plain pipeline without the queue and ffmpeg writing raw video.
## All outputs are the same size. Prints a ROW line and two INFO lines.
function conversion_bench (input, work_dir, repeats)
  output = fullfile (work_dir, "bench_out.avi");
  gst = sprintf (["gst-launch-1.0 -q filesrc location='%s' ! decodebin ! videoconvert ! " ...
                  "video/x-raw,format=BGR ! videoconvert ! avimux ! filesink location='%s'"], input, output);
  queued = strrep (gst, "decodebin ! videoconvert", "decodebin ! queue ! videoconvert");
  ffm = sprintf ("ffmpeg -loglevel error -y -i '%s' -an -c:v rawvideo -pix_fmt bgr24 '%s'", input, output);
  ours = zeros (1, repeats); peer = zeros (1, repeats); other = zeros (1, repeats); peer_queued = zeros (1, repeats);
  for r = 0:repeats
    delete_if_there (output);
    t = tic (); movexRemux (input, output); ours_t = toc (t);
    if (r == 0) ours_size = stat (output).size; endif
    delete_if_there (output);
    t = tic (); status = system (gst); peer_t = toc (t);
    if (status != 0) error ("conversion_bench: gst-launch-1.0 failed"); endif
    if (r == 0) peer_size = stat (output).size; endif
    delete_if_there (output);
    t = tic (); status = system (queued); queued_t = toc (t);
    if (status != 0) error ("conversion_bench: gst-launch-1.0 (queued) failed"); endif
    if (r == 0 && abs (stat (output).size - peer_size) > 0.01 * peer_size)
      error ("conversion_bench: gst-launch-1.0 with a queue wrote %d bytes, without %d", stat (output).size, peer_size);
    endif
    delete_if_there (output);
    t = tic (); status = system (ffm); other_t = toc (t);
    if (status != 0) error ("conversion_bench: ffmpeg failed"); endif
    if (r > 0)  # the first round warms the file cache and checks the outputs
      ours(r) = ours_t; peer(r) = peer_t; other(r) = other_t; peer_queued(r) = queued_t;
    elseif (abs (ours_size - peer_size) > 0.01 * peer_size)
      error ("conversion_bench: movexRemux wrote %d bytes, gst-launch-1.0 %d", ours_size, peer_size);
    endif
  endfor
  delete_if_there (output);
  ratios = ours ./ peer_queued;
  printf ("ROW|conversion|s|%.2f|%.2f|%.2f|%.2f|%.2f|%.2f|%.3f|%.3f|%.3f|1.15|%s\n",
          median (ours), min (ours), max (ours), median (peer_queued), min (peer_queued), max (peer_queued),
          median (ours) / median (peer_queued), min (ratios), max (ratios),
          "gst-launch-1.0, the equivalent pipeline (decodebin ! queue ! videoconvert ! BGR ! videoconvert ! avimux ! filesink)");
  printf ("INFO|conversion: gst-launch-1.0 without the queue (decodebin ! videoconvert ! ...) median %.2f s (%.2f to %.2f), ours %.2f x that\n",
          median (peer), min (peer), max (peer), median (ours) / median (peer));
  printf ("INFO|conversion: ffmpeg -c:v rawvideo (bgr24) median %.2f s (%.2f to %.2f), %.2f x ours\n",
          median (other), min (other), max (other), median (other) / median (ours));
endfunction

function delete_if_there (file)
  if (exist (file, "file")) delete (file); endif
endfunction
