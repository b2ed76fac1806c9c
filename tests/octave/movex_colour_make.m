## movex_colour_make (file, size, options, frames): makes FILE from FRAMES
## frames of ffmpeg's testsrc2 at SIZE, encoded with ffmpeg's OPTIONS;
## the raw rgb24 source frames are kept in FILE.rgb. Fails loudly.
function movex_colour_make (file, size, options, frames)
  source = [file ".rgb"];
  command = sprintf (["ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=%s:rate=25 -frames:v %d " ...
                      "-f rawvideo -pix_fmt rgb24 '%s' 2>&1 && ffmpeg -v error -nostdin -y -f rawvideo " ...
                      "-pix_fmt rgb24 -s %s -r 25 -i '%s' %s '%s' 2>&1"], size, frames, source, size, source, options, file);
  [status, output] = system (command);
  if (status != 0)
    error ("movex_colour_make: cannot make %s: %s", file, output);
  endif
endfunction
