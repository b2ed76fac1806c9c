## Frames large enough for movexGrab to share the work among threads come
## out exactly right, in every layout and for Bayer stores, and stay right
## after the extensions are cleared and loaded again (clear mex, clear all,
## clear functions, clear movexGrab): the threads do not outlive their
## code, and a reload does not start a second set (the session's thread
## count is the same after every round). In a child octave-cli, which must
## end normally.
function test_grab_workers ()
  h = 600; w = 640;  # 384000 pixels: shared out
  rand ("seed", 7);
  rgb = uint8 (randi ([0 255], h, w, 3, 3));
  bayer = uint16 (randi ([0 1100], h, w, 2));
  movexStoreWrite ("large_rgb.store", rgb);
  movexStoreWrite ("large_bayer.store", bayer);
  save ("-binary", "large.mat", "rgb", "bayer");

  code = sprintf ([
    "addpath ('%s');\n" ...
    "movex_check_large_frames (); counts = movex_thread_count ();\n" ...
    "clear mex; movex_check_large_frames (); counts(end + 1) = movex_thread_count ();\n" ...
    "save ('-binary', 'counts.mat', 'counts'); clear all; load ('counts.mat'); addpath ('%s');\n" ...
    "movex_check_large_frames (); counts(end + 1) = movex_thread_count ();\n" ...
    "clear functions; movex_check_large_frames (); counts(end + 1) = movex_thread_count ();\n" ...
    "clear movexGrab; movex_check_large_frames (); counts(end + 1) = movex_thread_count ();\n" ...
    "printf ('thread counts %%s\\n', mat2str (counts));\n" ...
    "assert (all (counts == counts(1)));\n" ...
    "printf ('scenario done\\n');\n"], fileparts (mfilename ("fullpath")), fileparts (mfilename ("fullpath")));
  [err_text, out_text, status] = movex_child (code);
  if (status != 0 || isempty (strfind (out_text, "scenario done")))
    error ("large frames across clears: octave-cli ended with status %d\nstdout: %s\nstderr: %s", status, out_text,
           err_text);
  endif
endfunction
