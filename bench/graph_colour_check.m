## graph_colour_check (work, frames): for each encoding of
## movex_colour_cases (tests/octave), made in WORK, prints how far the first
## FRAMES graph-backed frames lie from ffmpeg's rgb24 decode of the same
## frames (mean and 99th percentile of the absolute difference, and the
## mean signed difference per channel, in levels 0-255), for lossless
## encodings also from the source frames (ours, then ffmpeg's), and what
## info says was applied.
function graph_colour_check (work, frames)
  cd (work);
  cases = movex_colour_cases ();
  printf ("%-24s %6s %6s %21s  %-19s %s\n", "encoding", "mean", "p99", "bias R G B", "source ours/ffmpeg", "info");
  for n = 1:rows (cases)
    [file, size, options, ~, ~, lossless] = cases{n, :};
    try
      movex_colour_make (file, size, options, frames);
      if (lossless)
        [o, s, r] = movex_colour_compare (file, frames, [file ".rgb"]);
        source = sprintf ("%.2f/%.1f %.2f/%.1f", s.mean, s.p99, r.mean, r.p99);
      else
        o = movex_colour_compare (file, frames);
        source = "";
      endif
      [h, info] = movexAttach (file);
      movexRelease (h);
      applied = "";
      if (isfield (info, "colour_matrix"))
        applied = sprintf ("%s %s", info.colour_matrix, info.colour_range);
      endif
      printf ("%-24s %6.2f %6.1f %+6.2f %+6.2f %+6.2f  %-19s %s\n", file, o.mean, o.p99, o.bias, source, applied);
    catch e
      printf ("%-24s failed: %s\n", file, e.message);
    end_try_catch
  endfor
endfunction
