# Writes a manual page from what a program prints for --help and --version
# (help2man), named PAGE in SECTION, gzipped (-9n: the same bytes each time).
#   cmake -DHELP2MAN=... -DGZIP=... -DPROGRAM=... -DPAGE=... -DSECTION=...
#         -DSUMMARY=... -DSOURCE=... -DOUTPUT=<file>.gz -P man_page.cmake
string(REGEX REPLACE "\\.gz$" "" page_file "${OUTPUT}")
execute_process(
  COMMAND ${HELP2MAN} --no-info --section ${SECTION} --name ${SUMMARY} --source ${SOURCE}
          --manual sfxkit --output ${page_file} ${PROGRAM}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}: ${status}")
endif()
# help2man names the page by the first word --version prints ("sfxkit" for
# "sfxkit self-extractor"): the page's own name goes in its title and NAME.
file(READ ${page_file} page)
string(TOUPPER ${PAGE} title)
string(REGEX REPLACE "\n\\.TH [^ ]+ " "\n.TH ${title} " page "${page}")
string(REGEX REPLACE "\n\\.SH NAME\n[^\n]* \\\\- " "\n.SH NAME\n${PAGE} \\\\- " page "${page}")
file(WRITE ${page_file} "${page}")
execute_process(COMMAND ${GZIP} -9nf ${page_file} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${page_file}")
endif()
