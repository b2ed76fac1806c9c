## movexAttach checks a store's header against the file and the machine
## before it allocates anything sized from it: an offset table that cannot
## hold (a sparse file whose header claims 500 million or 2^31 - 1 frames)
## is refused at its first entry, and a frame size the process cannot hold
## as movexGrab's double array (65536 x 21845 pixels in a 40-byte file) is
## refused with the sizes. Each row runs in a host of its own, limited to
## 16 GB of address space (so the frame-size row holds on any machine); the
## host reports the time the refusal took and its peak resident memory,
## which must stay far below what the header asked for. A media graph
## opened with only a few descriptors left gives that reason, not a file
## the engine cannot play, and opens once descriptors are free again.
function test_attach_limits ()
  limit_kib = 16 * 1024 * 1024;
  make_sparse_store ("huge_table.store", 64, 48, 500e6, 32 + 8 * 500e6);
  make_sparse_store ("longest_table.store", 64, 48, 2^31 - 1, 32 + 8 * (2^31 - 1));
  make_sparse_store ("huge_frame.store", 65536, 21845, 1, 40, 40);

  not_usable = @(file) sprintf ("movexAttach: '%s' is not a usable frame store: ", file);
  ## row, store, expected message (a regular expression, whole message)
  cases = {
    "sparse table of 500 million frames", "huge_table.store", ...
      [not_usable("huge_table.store") "frame 0 has offset 0, outside 4000000032 to 4000000032"]
    "sparse table of 2^31 - 1 frames", "longest_table.store", ...
      [not_usable("longest_table.store") "frame 0 has offset 0, outside 17179869208 to 17179869208"]
    "frame size beyond the process", "huge_frame.store", ...
      [not_usable("huge_frame.store") "frames of 65536 x 21845 pixels are too large: movexGrab would return each ", ...
       "as a 21845 x 65536 x 3 double array of 34359214080 bytes, and this process can hold at most \\d+ bytes"]
  };
  for k = 1:rows (cases)
    [label, file, expected] = cases{k, :};
    code = sprintf (["t = tic (); try, h = movexAttach ('%s'); message = 'opened'; catch err, message = err.message; end\n", ...
                     "seconds = toc (t); status = fileread ('/proc/self/status');\n", ...
                     "peak_kib = str2double (regexp (status, 'VmHWM:\\s*(\\d+)', 'tokens', 'once'){1});\n", ...
                     "printf ('%%s\\n%%.3f\\n%%d\\n', message, seconds, peak_kib);\n"], file);
    [err_text, out_text, status] = address_limited_child (limit_kib, code);
    lines = strsplit (out_text, "\n");
    if (status != 0 || numel (lines) < 3)
      error ("%s: host ended with status %d\nstdout: %s\nstderr: %s", label, status, out_text, err_text);
    endif
    [message, seconds, peak_kib] = deal (lines{1}, str2double (lines{2}), str2double (lines{3}));
    if (isempty (regexp (message, ["^" expected "$"], "once")))
      error ("%s:\n  expected [%s]\n  got      [%s]", label, expected, message);
    endif
    movex_expect (err_text, char (zeros (1, 0)), [label ": standard error"]);
    ## Far below the 4 GB, 16 GB or 8 GB the header asked for.
    if (peak_kib > 1024 * 1024)
      error ("%s: the host's peak resident memory was %d kB", label, peak_kib);
    endif
    ## A hang guard, not a speed target: the refusal took 9 to 16 s before.
    if (seconds > 5)
      error ("%s: the refusal took %.1f s", label, seconds);
    endif
    printf ("%s: refused in %.0f ms, peak resident %d kB\n", label, 1000 * seconds, peak_kib);
  endfor

  remux_make_video ("clip.webm", "webm-vp8-vorbis", 10, 64, 48, 25);
  code = ["fids = [];\n", ...
          "while (true), f = fopen ('clip.webm', 'r'); if (f < 0), break; endif; fids(end + 1) = f; endwhile\n", ...
          "fclose (fids(end)); fclose (fids(end - 1)); fids(end - 1:end) = [];\n", ...
          "try, h = movexAttach ('clip.webm'); printf ('opened\\n'); catch err, printf ('[%s]\\n', err.message); end\n", ...
          "arrayfun (@fclose, fids);\n", ...
          "h = movexAttach ('clip.webm'); f = movexGrab (h, 9); movexRelease (h); printf ('then %s\\n', mat2str (size (f)));\n"];
  [err_text, out_text, status] = movex_child (code, [], "ulimit -n 256");
  movex_expect ({out_text, status}, {["[movexAttach: cannot play 'clip.webm': too many open files (the limit is 256)]\n", ...
                                      "then [48 64 3]\n"], 0}, "descriptors used up");
endfunction

## A store header for FRAMES frames of WIDTH x HEIGHT RGB pixels in a file
## of SIZE bytes, sparse beyond the header; FIRST_OFFSET, if given, is
## written as frame 0's offset.
function make_sparse_store (file, width, height, frames, size, first_offset)
  header = [uint8("MVXSTORE"), typecast(uint32 ([1 0 width height frames 0]), "uint8")];
  if (nargin > 5)
    header = [header typecast(int64 (first_offset), "uint8")];
  endif
  movex_write_bytes (file, header);
  [status, output] = system (sprintf ("truncate -s %d '%s'", size, file));
  if (status != 0)
    error ("make_sparse_store: truncate %s: %s", file, output);
  endif
endfunction

## movex_child, with the host's address space limited to KIB kibibytes.
function [err_text, out_text, status] = address_limited_child (kib, code)
  [err_text, out_text, status] = movex_child (code, [], sprintf ("ulimit -v %d", kib));
endfunction

