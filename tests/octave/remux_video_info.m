## INFO = remux_video_info (PATH): what ffprobe reads in a video file:
## INFO.streams (number of streams) and, for the first video stream,
## INFO.codec, INFO.pix_fmt, INFO.bits (bits per coded sample), INFO.width,
## INFO.height, INFO.rate (frames per second) and INFO.frames (frames
## decoded, counted by ffprobe).
function info = remux_video_info (path)
  [status, output] = system (sprintf ("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '%s'", path));
  if (status != 0)
    error ("remux_video_info: ffprobe cannot read %s: %s", path, output);
  endif
  info.streams = numel (strsplit (strtrim (output), "\n"));
  [status, output] = system (sprintf (["ffprobe -v error -count_frames -select_streams v:0 -show_entries ", ...
                                       "stream=codec_name,pix_fmt,bits_per_coded_sample,width,height,r_frame_rate,nb_read_frames ", ...
                                       "-of default=noprint_wrappers=1 '%s'"], path));
  if (status != 0)
    error ("remux_video_info: ffprobe cannot read %s: %s", path, output);
  endif
  fields = regexp (output, '(\w+)=([^\n]*)', "tokens");
  values = struct ();
  for k = 1:numel (fields)
    values.(fields{k}{1}) = fields{k}{2};
  endfor
  info.codec = field_or_empty (values, "codec_name");
  info.pix_fmt = field_or_empty (values, "pix_fmt");
  info.bits = str2double (field_or_empty (values, "bits_per_coded_sample"));
  info.width = str2double (field_or_empty (values, "width"));
  info.height = str2double (field_or_empty (values, "height"));
  info.frames = str2double (field_or_empty (values, "nb_read_frames"));
  rate = str2double (strsplit (field_or_empty (values, "r_frame_rate"), "/"));
  info.rate = rate(1) / rate(end);
endfunction

function value = field_or_empty (values, name)
  value = "";
  if (isfield (values, name))
    value = values.(name);
  endif
endfunction
