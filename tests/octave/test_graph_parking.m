## Idle handles cost nothing: 500 handles open on one small H.264 video,
## one grab each, hold a few dozen threads and descriptors, as only the
## few pipelines the process keeps live stay built; the first handle,
## parked long ago, and the last still give exactly the frames asked for;
## after release, threads and descriptors are back where they started.
## Then a parked handle whose pipeline cannot be built again because the
## process is out of descriptors says so, and reads on once they are free.
## Each part runs in a child octave-cli of its own (figures printed).
function test_graph_parking ()
  remux_make_video ("clip.mp4", "mp4-h264-aac", 50, 160, 120, 25);
  [err_text, out_text, status] = movex_child ("parking_session ('clip.mp4', 500)", 600);
  printf ("%s", out_text);
  if (status != 0)
    error ("500 handles: child ended with status %d\n%s", status, err_text);
  endif

  ## Nine handles read in turn park the first; the others are released
  ## (else building a pipeline parks one of them first, which frees what
  ## it needs), and with two descriptors left the first cannot be built.
  code = ["h = arrayfun (@(k) movexAttach ('clip.mp4'), 1:9, 'UniformOutput', false);\n", ...
          "for k = 1:9, f = movexGrab (h{k}, k); endfor\n", ...
          "cellfun (@movexRelease, h(2:9));\n", ...
          "fids = [];\n", ...
          "while (true), f = fopen ('clip.mp4', 'r'); if (f < 0), break; endif; fids(end + 1) = f; endwhile\n", ...
          "fclose (fids(end)); fclose (fids(end - 1)); fids(end - 1:end) = [];\n", ...
          "t = tic (); try, f = movexGrab (h{1}, 30); printf ('read\\n'); catch err, printf ('[%s]\\n', err.message); end\n", ...
          "seconds = toc (t); arrayfun (@fclose, fids);\n", ...
          "printf ('then %d\\n', decode_frame_id (movexGrab (h{1}, 31)));\n", ...
          "movexRelease (h{1}); printf ('%.1f\\n', seconds);\n"];
  [err_text, out_text, status] = movex_child (code, 120, "ulimit -n 256");
  lines = strsplit (out_text, "\n");
  movex_expect ({strjoin(lines(1:min(2, end)), "\n"), status}, ...
                {["[movexGrab: cannot read frame 30 of the video: too many open files (the limit is 256)]\n", ...
                  "then 31"], 0}, ["parked handle, descriptors used up: " err_text]);
  ## A hang guard, not a speed target: no grab may wait out a preroll.
  if (str2double (lines{3}) > 5)
    error ("parked handle, descriptors used up: the refusal took %s s", lines{3});
  endif
endfunction
