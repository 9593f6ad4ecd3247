# Framework services of the maker's servers. An empty address means the
# service is unreachable. The score check pairs must match the score server's.
set(VELMORA_EVENT_LOG_ADDRESS "" CACHE STRING "Event-log endpoint (absolute URL ending in /customeventslog)")
set(VELMORA_METRICS_ADDRESS "" CACHE STRING "Metrics endpoint (absolute URL ending in /metrics-collection-endpoint)")
set(VELMORA_MAKER_DOMAIN_PREFIX "com.velmora." CACHE STRING "Maker's reverse domain name and a dot, removed from event-log names")
set(VELMORA_SCORE_SERVER_ADDRESS "" CACHE STRING "Score server (scheme and host)")
set(VELMORA_SCORE_CHECK_MULTIPLIER "48271" CACHE STRING "Score check multiplier, plain mode")
set(VELMORA_SCORE_CHECK_MODULUS "2147483629" CACHE STRING "Score check modulus, plain mode")
set(VELMORA_SCORE_RANKED_CHECK_MULTIPLIER "69621" CACHE STRING "Score check multiplier, ranked mode")
set(VELMORA_SCORE_RANKED_CHECK_MODULUS "2147483587" CACHE STRING "Score check modulus, ranked mode")
